#pragma once
// The message box for failures.

#include <QString>

class QWidget;

namespace Decor {

// Tells the user about a failure without stopping anything: the text names the
// file or program and the reason. The box is not modal to the event loop; it
// belongs to parent's window, above it and with the focus (so Return answers
// it). Asked for while that window is not on screen yet (while it loads), it
// opens once the window is shown.
void showProblem(QWidget* parent, const QString& text);

} // namespace Decor
