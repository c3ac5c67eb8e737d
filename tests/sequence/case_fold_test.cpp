#include "sequence/case_fold.h"

#include <gtest/gtest.h>

#include <string>

// The table is compared with Qt's, where the build has Qt (not on Windows).
#if __has_include(<QChar>)
#include <QChar>
#define LORIMET_HAVE_QCHAR 1
#endif

namespace {

using brevant::case_fold::foldedAt;
using brevant::case_fold::simple;

#ifdef LORIMET_HAVE_QCHAR
TEST(CaseFold, EveryCodePointFoldsAsQtFoldsIt) {
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const char32_t qt = QChar::toCaseFolded(c);
    if (simple(c) != qt && ++wrong <= 5) ADD_FAILURE() << std::hex << "U+" << unsigned(c);
  }
  EXPECT_EQ(wrong, 0);
}
#endif

TEST(CaseFold, ReadsOneCharacterOfUtf8AndStandsMalformedBytesAlone) {
  const struct {
    std::string text;
    char32_t folded;  // 0: malformed, a byte alone
    std::size_t bytes;
  } rows[] = {
      {"M", U'm', 1},
      {"\u039C.", U'\u03BC', 2},         // Μ
      {"\u1E9E", U'\u00DF', 3},          // ẞ to ß
      {"\U00010400", U'\U00010428', 4},  // Deseret
      {"\xC3", 0, 1},                    // cut short
      {"\xC3(", 0, 1},
      {"\xC0\xAF", 0, 1},          // overlong
      {"\xE0\x80\xAF", 0, 1},      // overlong
      {"\xED\xA0\x80", 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 1},  // past U+10FFFF
      {"\x80", 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::size_t bytes = 0;
    const char32_t folded = foldedAt(row.text, 0, bytes);
    EXPECT_EQ(bytes, row.bytes);
    if (row.folded != 0) {
      EXPECT_EQ(folded, row.folded);
    } else {
      EXPECT_GT(folded, char32_t{0x10FFFF}) << "a malformed byte must match no character";
      std::size_t other = 0;
      EXPECT_NE(folded, foldedAt("\x81", 0, other)) << "nor another malformed byte";
    }
  }
}

}  // namespace
