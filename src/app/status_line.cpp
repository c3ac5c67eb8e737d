#include "app/status_line.h"

#include <QFontMetrics>

namespace brevant {

namespace {
// Far more than a line of the label holds, in any font it could have.
constexpr std::size_t kMeasuredBytes = 4096;
}  // namespace

QString statusLineText(const std::string& text, const QFontMetrics& metrics, int width) {
  if (text.size() <= kMeasuredBytes) {
    const QString whole = QString::fromStdString(text);
    return metrics.elidedText(whole, Qt::ElideRight, width);
  }
  // Cut on the first byte of a character, so no half character is left.
  std::size_t cut = kMeasuredBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The ellipsis stays even when the beginning would fit: more follows.
  const QString start = QString::fromUtf8(text.data(), static_cast<qsizetype>(cut)) + QChar(0x2026);
  return metrics.elidedText(start, Qt::ElideRight, width);
}

}  // namespace brevant
