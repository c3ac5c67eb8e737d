// The status line quotes lines of any length: what fits is shown whole,
// anything longer is cut at the right, and a huge line still shows its
// beginning instead of an empty bar.

#include <QImage>

#include "app/status_line.h"
#include "window_fixture.h"

namespace window_test {
namespace {

const QChar kEllipsis(0x2026);

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(StatusLineTextTest, ShowsWhatFitsWholeAndCutsTheRestAtTheRight) {
  const QFontMetrics metrics(QApplication::font());
  const int width = 289;
  const std::string fits = "Time Error at 25:00:00,ON2";
  ASSERT_LT(metrics.horizontalAdvance(QString::fromStdString(fits)), width);
  const struct {
    const char* what;
    std::string text;
    bool whole;
  } cases[] = {
      {"fits", fits, true},
      {"empty", "", true},
      {"a little too long", "Time Error at " + std::string(120, 'x'), false},
      {"ten megabytes", "Time Error at " + std::string(10'000'000, 'y'), false},
      // Cut on a byte inside a two- and a four-byte character.
      {"two-byte characters", "Time Error at 1" + repeated("\xC3\xA9", 5000), false},
      {"four-byte characters", "Time Error at 1" + repeated("\xF0\x9F\x92\xA1", 3000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = brevant::statusLineText(c.text, metrics, width);
    const QString full = QString::fromStdString(c.text);
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    if (c.whole) {
      EXPECT_EQ(shown, full);
    } else {
      ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
      const QString start = shown.chopped(1);
      EXPECT_TRUE(full.startsWith(start));
      // Most of the bar is used, so the beginning shown is a useful one.
      EXPECT_GT(metrics.horizontalAdvance(shown), width / 2);
    }
  }
}

// The white text on red is really drawn, not only stored in the label.
bool showsText(QLabel* label) {
  const QImage shot = label->grab().toImage();
  const QRect inside = label->contentsRect();
  int white = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (shot.pixelColor(x, y).lightness() > 200) ++white;
  return white > 20;
}

class LongStatusTest : public WindowTest {};

TEST_F(LongStatusTest, AHugeBadLineShowsItsBeginningInTheStatusLine) {
  open();
  const QByteArray line = "12:00:00 " + QByteArray(2'000'000, 'Z') + ",ON1";
  loadThroughDialog(writeSequence("huge.txt", line + "\r\n"));
  ASSERT_TRUE(waitFor([&] { return status().startsWith("Time Error at "); }, 20000));
  auto* label = find<QLabel>("lblStatus");
  EXPECT_TRUE(status().startsWith("Time Error at 12:00:00 ZZZ"));
  EXPECT_TRUE(status().endsWith(kEllipsis));
  EXPECT_LE(label->fontMetrics().horizontalAdvance(status()), label->contentsRect().width());
  EXPECT_EQ(background(label), QColor(255, 0, 0));
  EXPECT_TRUE(showsText(label));

  // A short one afterwards is shown whole again.
  loadThroughDialog(writeSequence("short.txt", "25:00:00,ON2\r\n"));
  ASSERT_TRUE(waitFor([&] { return !status().endsWith(kEllipsis); }));
  EXPECT_EQ(status(), "Time Error at 25:00:00,ON2");
  EXPECT_TRUE(showsText(label));
}

}  // namespace
}  // namespace window_test
