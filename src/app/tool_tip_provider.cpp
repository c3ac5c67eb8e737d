/*
 * Hands the text to Qt, replacing the control's previous tooltip.
 */
#include "app/tool_tip_provider.h"

#include <QWidget>

namespace brevant {

void ToolTipProvider::SetToolTip(QWidget* control, const QString& text) { control->setToolTip(text); }

}  // namespace brevant
