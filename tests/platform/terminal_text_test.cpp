// What reaches a terminal from a file's line or a file's name: no control
// character raw, every other character as it is.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/terminal_text.h"

namespace {

// Runs each row's input through shownOnTerminal and compares the result with the expected text.
// Control characters and bytes that do not form valid UTF-8 come out as a backslash and three
// octal digits per byte, and the rest passes unchanged. The row's description also becomes the
// name of its test.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

class ShownOnTerminal : public ::testing::TestWithParam<Case> {};

TEST_P(ShownOnTerminal, EscapesControlsOnly) {
  EXPECT_EQ(brevant::platform::shownOnTerminal(GetParam().in), GetParam().out);
}

// U+009B is the bytes C2 9B, so both are escaped, as 302 and 233 in octal. C1 ends at U+009F, so
// U+00A0, C2 A0, is the first kept after it. Some literals are split because a hex escape takes in
// every hex digit that follows: "\x9b" and "2J" in one piece would read as \x9b2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownOnTerminal,
    ::testing::Values(Case{"plain", "Time Error at 25:00:00,ON1", "Time Error at 25:00:00,ON1"},
                      Case{"escape sequence", "\x1b]0;owned\x07\x1b[2J", "\\033]0;owned\\007\\033[2J"},
                      Case{"carriage return", "0:00,ON1\rReady", "0:00,ON1\\015Ready"},
                      Case{"bell and tab", "a\a\tb", "a\\007\\011b"},
                      Case{"nul kept in the text", std::string("a\0b", 3), "a\\000b"},
                      Case{"line feed", "a\nb", "a\\012b"},
                      Case{"delete",
                           "a\x7f"
                           "b",
                           "a\\177b"},
                      Case{"C1 CSI in UTF-8",
                           "a\xc2\x9b"
                           "2J",
                           "a\\302\\2332J"},
                      Case{"C1 NEL, last of them", "\xc2\x85\xc2\x9f", "\\302\\205\\302\\237"},
                      Case{"no-break space kept", "\xc2\xa0x", "\xc2\xa0x"},
                      Case{"letters, symbols and emoji kept", "L\xc3\xa4mpe \xe2\x80\xa6 \xf0\x9f\x92\xa1",
                           "L\xc3\xa4mpe \xe2\x80\xa6 \xf0\x9f\x92\xa1"},
                      Case{"lone C1 byte",
                           "a\x9b"
                           "2J",
                           "a\\2332J"},
                      Case{"invalid byte", "\xff\xfe", "\\377\\376"},
                      Case{"truncated sequence at the end", "ok\xe2\x80", "ok\\342\\200"},
                      Case{"truncated sequence before ASCII", "\xe2\x80x", "\\342\\200x"},
                      Case{"overlong ESC", "\xc0\x9b", "\\300\\233"},
                      Case{"overlong slash, three bytes", "\xe0\x80\xaf", "\\340\\200\\257"},
                      Case{"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
                      Case{"past U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
                      Case{"backslash kept", "C:\\lamp.txt", "C:\\lamp.txt"}, Case{"empty", "", ""}),
    [](const auto& row) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores here, and names must be unique, so
      // two descriptions must not differ in punctuation alone. The cast is needed because isalnum
      // is undefined for a negative char.
      for (const char c : std::string(row.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
