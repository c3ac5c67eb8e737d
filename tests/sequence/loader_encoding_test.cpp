/*
 * Checks that sequence text loads alike in each of six encodings and with CR LF, CR or LF line
 * ends, and that bytes which do not decode spoil only the line they stand in. Most tests build a
 * file as a byte string, by hand or through encode(), pass it to load() and compare the status,
 * the table columns and the list of bad lines. The last one calls the decoder directly, to see
 * from the returned view whether the text was copied.
 */
#include <gtest/gtest.h>

#include <string>

#include "sequence/loader.h"
#include "sequence/text_decoding.h"

namespace {

using brevant::LoadOutcome;
using brevant::LocaleForms;
using Bad = LoadOutcome::BadLine;

// The times in these tests are all in 24-hour form, so none of them leans on AM or PM words.
const LocaleForms kC{};

LoadOutcome load(std::string_view bytes) { return brevant::loadSequenceBytes(bytes, kC); }

// Text with code points up to U+FFFF in each encoding, mark first.
std::string encode(std::u16string_view text, const char* encoding) {
  const std::string e = encoding;
  std::string out;
  const auto put = [&](unsigned value, int bytes, bool big) {
    for (int k = 0; k < bytes; ++k) {
      // For the mark 0xFEFF in two bytes, big-endian shifts by 8 then 0 and gives FE FF;
      // little-endian shifts by 0 then 8 and gives FF FE.
      const int shift = 8 * (big ? bytes - 1 - k : k);
      out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  };
  const bool big = e.ends_with("BE");
  const int width = e.starts_with("UTF-32") ? 4 : e.starts_with("UTF-16") ? 2 : 0;
  if (width == 0) {  // UTF-8
    if (e == "UTF-8 BOM") out = "\xEF\xBB\xBF";
    for (char16_t c : text) {
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        // U+00A0 becomes C2 A0: the top bits give 2, the low six give 0x20.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        // U+3000 becomes E3 80 80. Half of a surrogate pair would also be encoded here, as three
        // bytes that are not valid UTF-8, so the text must keep to characters of one unit.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  put(0xFEFF, width, big);
  for (char16_t c : text) put(c, width, big);
  return out;
}

// encode() goes by prefix and suffix: a name that starts with neither UTF-16 nor UTF-32 is written
// as UTF-8, so a misspelt one would not fail.
const char* const kEncodings[] = {"UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};

TEST(LoaderEncoding, EveryEncodingLoadsTheSameSteps) {
  const std::u16string text = u"18:30:00,ON1\r\n0:00:10,,, pu8,50\n\u00A018:31\u00A0, BL2 ,\u3000500, 250\r\n";
  for (const char* encoding : kEncodings) {
    SCOPED_TRACE(encoding);
    const LoadOutcome o = load(encode(text, encoding));
    ASSERT_EQ(o.status.text, "Ready");
    ASSERT_TRUE(o.table);
    ASSERT_EQ(o.table->size(), 3u);
    EXPECT_EQ(o.table->_bitNrs, (std::vector<std::int32_t>{1, 8, 2}));
    EXPECT_EQ(o.table->_functs, (std::vector<std::int32_t>{1, 4, 3}));
    // The 50 given for pu8 comes out as 100, the least time a step gets.
    EXPECT_EQ(o.table->_timers1, (std::vector<std::int32_t>{0, 100, 500}));
  }
}

TEST(LoaderEncoding, TimeErrorShowsTheLineAsUtf8) {
  for (const char* encoding : kEncodings) {
    SCOPED_TRACE(encoding);
    const LoadOutcome o = load(encode(u"18:00,ON1\n\u00AB18:00\u00BB \u20AC,ON1", encoding));
    EXPECT_EQ(o.status.text, "Time Error at \u00AB18:00\u00BB \u20AC,ON1");
    EXPECT_EQ(o.badLines, std::vector<Bad>({{2, Bad::Time}}));
  }
}

TEST(LoaderEncoding, LineEndsAllReadAlike) {
  const char* const files[] = {
      "18:00,ON1\n18:01,OFF1\n", "18:00,ON1\r\n18:01,OFF1\r\n", "18:00,ON1\r18:01,OFF1\r",
      "18:00,ON1\n18:01,OFF1",   "18:00,ON1\r\n18:01,OFF1",     "18:00,ON1\r18:01,OFF1\n",
  };
  for (const char* file : files) {
    const LoadOutcome o = load(file);
    ASSERT_TRUE(o.table) << file;
    // An extra empty line read out of CR LF would not show here, as empty lines make no step.
    EXPECT_EQ(o.table->_functs, (std::vector<std::int32_t>{1, 2})) << file;
  }
}

TEST(LoaderEncoding, BadBytesFailOnlyTheirLine) {
  const struct {
    std::string bytes;
    std::string status;
    std::vector<Bad> bad;
  } rows[] = {
      {"18:00,ON1\xFF\n18:01,OFF1", "Parameter Error at 18:00:00", {{1, Bad::Parameter}}},
      {"18:00,ON1\n\xC0\xAF"
       "18:01,OFF1",
       "Time Error at \uFFFD\uFFFD18:01,OFF1",
       {{2, Bad::Time}}},
      {"18:00,\xED\xA0\x80ON1\n18:01,OFF1", "Parameter Error at 18:00:00", {{1, Bad::Parameter}}},  // a surrogate
      {"18:00,ON1\n18:01,OFF1\xE2\x82", "Parameter Error at 18:01:00", {{2, Bad::Parameter}}},      // cut short
      {"18:00\xA0,ON1", "Time Error at 18:00\uFFFD,ON1", {{1, Bad::Time}}},  // Latin-1 no-break space
      {std::string("18:00,ON1\n\0", 11), "Time Error at " + std::string(1, '\0'), {{2, Bad::Time}}},
      // UTF-16 with a lone surrogate, then an odd last byte
      {std::string("\xFF\xFE"
                   "1\0"
                   "8\0"
                   ":\0"
                   "0\0"
                   "0\0"
                   ",\0"
                   "\x00\xD8"
                   "O\0"
                   "N\0"
                   "1\0"
                   "\n\0"
                   "x",
                   25),
       "Time Error at \uFFFD",
       {{1, Bad::Parameter}, {2, Bad::Time}}},
      // a second mark is a character of the first line
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "18:00,ON1",
       "Time Error at \uFEFF18:00,ON1",
       {{1, Bad::Time}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const LoadOutcome o = load(row.bytes);
    EXPECT_EQ(o.status.text, row.status);
    EXPECT_EQ(o.badLines, row.bad);
    // One bad line withholds the whole table, even when the other line is good.
    EXPECT_FALSE(o.table);
  }
}

TEST(LoaderEncoding, ValidUtf8IsNotCopied) {
  // The no-break space keeps this from passing on plain ASCII alone.
  const std::string bytes = "18:00,ON1\n\u00A0";
  std::string storage;
  const std::string_view text = brevant::decodeSequenceText(bytes, storage);
  // Equal addresses show that the view looks into the caller's string, which must therefore
  // outlive it.
  EXPECT_EQ(text.data(), bytes.data());
  EXPECT_TRUE(storage.empty());
  const std::string_view afterMark = brevant::decodeSequenceText(
      "\xEF\xBB\xBF"
      "ab",
      storage);
  EXPECT_EQ(afterMark, "ab");
}

}  // namespace
