#pragma once
// The message box for failures.

#include <QString>

#include <functional>

class QWidget;

namespace kestrune::decor {

// Tells the user about a failure without stopping anything: the text names the
// file or program and the reason. The box is not modal to the event loop; it
// belongs to parent's window, above it and with the focus (so Return answers
// it). Asked for while that window is not on screen yet (while it loads), it
// opens once the window is shown.
void showProblem(QWidget* parent, const QString& text);

// Asks the user a question with Yes and No, shown as showProblem shows a
// failure (the box's objectName is "question"). No is the default and what
// Escape or closing the box answers, so that Return never agrees to anything
// unread. answered gets true for Yes, once the box is closed.
void askYesNo(QWidget* parent, const QString& text, std::function<void(bool yes)> answered);

} // namespace kestrune::decor
