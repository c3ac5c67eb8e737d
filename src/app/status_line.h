#pragma once
// What the status line shows of a status text.

#include <QString>
#include <string>

class QFontMetrics;

namespace brevant {

// The text itself where it fits in `width` pixels, else its beginning cut
// at the right with an ellipsis. A text of any length costs about the same:
// only its first few thousand bytes are ever converted and measured.
QString statusLineText(const std::string& text, const QFontMetrics& metrics, int width);

}  // namespace brevant
