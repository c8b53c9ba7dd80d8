#pragma once
// Small helpers the window tests share.

#include <QColor>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QColor& colour, std::ostream* os) { *os << colour.name().toStdString(); }

namespace kestrune::testing {

// The names of the widgets that take the focus with the Tab key, in the order
// of the window's focus chain, starting with the one the window opens on.
inline QStringList focusOrder(QWidget* window)
{
    QStringList names;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            names.append(w->objectName());
    }
    const qsizetype first = window->focusWidget() ? names.indexOf(window->focusWidget()->objectName()) : -1;
    if (first > 0)
        names = names.mid(first) + names.first(first);
    return names;
}

// The names of the parent's direct child widgets that are not hidden.
inline QSet<QString> shownChildren(const QWidget* parent)
{
    QSet<QString> names;
    for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            names.insert(w->objectName());
    return names;
}

} // namespace kestrune::testing
