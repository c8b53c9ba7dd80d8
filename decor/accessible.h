#pragma once
// Names and roles for screen readers where a control's class does not tell
// them: a label that works as a link, a widget that draws a text itself.

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace kestrune::decor {

// The widget is read as role with the given name. A Link or a Button can be
// pressed through the accessibility interface: a left click at its centre.
// Call before the widget is first asked for its interface (so, when it is made);
// it costs nothing then: the accessibility bridge hears of nothing.
// Qt's own interfaces come first for its own classes, so a widget of such a
// class gets the role only as one of a class of its own, such as LinkLabel.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name);

// The widget holds nothing to be read: read as blank space without a name,
// which screen readers pass over (a drawn piece of a word read whole
// elsewhere). One that lies out of sight and is there only for the classic
// focus order (a tile holder, a button beyond the window's edge) is also told
// as not showing. It keeps its place in the focus order. As setAccessibleRole,
// and only for a widget of a class of its own.
void setAccessibleBlank(QWidget* widget, bool outOfSight);

// A label that works as a link: read as one, pressed by a click.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent)
    {
        setAccessibleRole(this, QAccessible::Link, text);
    }
};

} // namespace kestrune::decor
