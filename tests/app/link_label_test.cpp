// The link label looks like a link only while it has a target: its text in
// the palette's link colour with an underline as wide as the text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include "app/link_label.h"

namespace {

struct Drawn {
  int linkPixels = 0;
  int widestLinkRow = 0;  // the longest run of link-coloured pixels in one row
  int textWidth = 0;
};

Drawn draw(const QString& target) {
  brevant::LinkLabel label(QStringLiteral("www.example.org"));
  label.setAlignment(Qt::AlignCenter);
  label.setLink(target);
  label.resize(label.sizeHint() + QSize(20, 8));
  const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb link = label.palette().color(QPalette::Link).rgb();
  Drawn d;
  d.textWidth = QFontMetrics(label.font()).horizontalAdvance(label.text());
  for (int y = 0; y < image.height(); ++y) {
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
      const bool on = image.pixel(x, y) == link;
      d.linkPixels += on ? 1 : 0;
      run = on ? run + 1 : 0;
      d.widestLinkRow = std::max(d.widestLinkRow, run);
    }
  }
  return d;
}

TEST(LinkLabelTest, DrawnAsALinkOnlyWithATarget) {
  const struct {
    const char* target;
    bool link;
  } cases[] = {{"https://www.example.org", true}, {"", false}};
  for (const auto& c : cases) {
    const Drawn d = draw(QString::fromLatin1(c.target));
    if (c.link) {
      EXPECT_GT(d.linkPixels, 0) << c.target;
      // The underline: one unbroken row across nearly the whole text.
      EXPECT_GE(d.widestLinkRow, d.textWidth * 9 / 10) << c.target;
    } else {
      EXPECT_EQ(d.linkPixels, 0) << "plain text in the link colour";
    }
  }
}

TEST(LinkLabelTest, TheTextStaysPlainWhateverTheTarget) {
  // A target is never markup: the label shows its own text, nothing else.
  brevant::LinkLabel label(QStringLiteral("a <b>bold</b> & \"quoted\" text"));
  label.setLink(QStringLiteral("https://example.org/?a=<b>&c=\"d\""));
  EXPECT_EQ(label.text(), QStringLiteral("a <b>bold</b> & \"quoted\" text"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.link(), QStringLiteral("https://example.org/?a=<b>&c=\"d\""));
}

}  // namespace
