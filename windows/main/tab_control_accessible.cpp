/*
 * Gives screen readers a tree of three levels: the tab control as a list, a tab for each page, and
 * the page's widget inside its tab. Qt's lookup calls the factory for the list and the pages,
 * while the list makes its tabs itself, on first demand, since no object stands behind them. Tabs
 * and pages hold a guarded pointer to the control and an index, and read caption, selection and
 * focus from it when asked. The factory has to be installed before Qt first looks up a control,
 * because Qt caches the interface it finds.
 */
#include "windows/main/tab_control_accessible.h"

#include "windows/main/tab_control.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace kestrune::windows {

namespace {

QAccessibleInterface* tabListOf(TabControl* tabs) { return QAccessible::queryAccessibleInterface(tabs); }

// One tab of the row: no widget of its own, drawn by the tab control.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(TabControl* tabs, int index) : tabs_(tabs), index_(index) { }

    // The pointer clears itself when the control is destroyed, so a tab that a screen reader still
    // holds turns invalid instead of reaching freed memory.
    bool isValid() const override { return tabs_ && index_ < tabs_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return tabs_ ? tabListOf(tabs_)->window() : nullptr; }
    QAccessibleInterface* parent() const override { return tabs_ ? tabListOf(tabs_) : nullptr; }
    int childCount() const override { return isValid() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && isValid() ? QAccessible::queryAccessibleInterface(tabs_->page(index_)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return isValid() && child && child->object() == tabs_->page(index_) ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* page = child(0);
        return page && page->rect().contains(x, y) ? page : nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? tabs_->caption(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = tabs_->currentIndex() == index_;
        // Keyboard focus belongs to the control as a whole, so it is reported on the selected tab
        // alone.
        s.focused = s.selected && tabs_->hasFocus();
        s.invisible = !tabs_->isVisible();
        return s;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = tabs_->tabRect(index_);
        // Accessibility works in screen coordinates: a tab at (100, 0) in a control whose corner
        // is at (300, 200) is reported at (400, 200).
        return QRect(tabs_->mapToGlobal(r.topLeft()), r.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the press action through this cast; inheriting the action interface is not
        // enough.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            tabs_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TabControl> tabs_;
    int index_;
};

class TabListAccessible : public QAccessibleWidget {
public:
    explicit TabListAccessible(TabControl* tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) { }
    ~TabListAccessible() override
    {
        // Qt drops an interface when its object dies, but the tabs have no object, so the list
        // must delete them by id.
        for (const auto& [index, id] : tabs_)
            QAccessible::deleteAccessibleInterface(id);
    }

    TabControl* control() const { return static_cast<TabControl*>(widget()); }
    int childCount() const override { return control()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = tabs_.find(index); it != tabs_.end())
            return QAccessible::accessibleInterface(it->second);
        // Registering gives the tab to Qt's cache, and the id kept here makes a second request for
        // the same index return the same interface.
        auto* tab = new TabAccessible(control(), index);
        tabs_[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches just the tabs that child() has already made and makes none, so any other
        // interface gives -1.
        for (const auto& [index, id] : tabs_)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* tab = child(i); tab->rect().contains(x, y))
                return tab;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return control()->hasFocus() ? child(control()->currentIndex()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !own.isEmpty())
            return own;
        return QStringLiteral("Pages"); // what the row is, for a screen reader
    }

private:
    // Ids by tab index, mutable because the const child() fills the map. Pages are only ever
    // appended, so an index keeps meaning the same tab.
    mutable std::map<int, QAccessible::Id> tabs_;
};

// A page: the child of its tab, named by the tab's caption.
class PageAccessible : public QAccessibleWidget {
public:
    PageAccessible(QWidget* page, TabControl* tabs, int index)
        : QAccessibleWidget(page, QAccessible::PropertyPage), tabs_(tabs), index_(index)
    {
    }
    QAccessibleInterface* parent() const override
    {
        // The widget's own parent is the control, so the base class would answer with the list and
        // skip the tab between them.
        return tabs_ ? tabListOf(tabs_)->child(index_) : QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the page itself wins over the caption.
        if (t == QAccessible::Name && tabs_ && widget()->accessibleName().isEmpty())
            return tabs_->caption(index_);
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<TabControl> tabs_;
    int index_;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    // Tested before the page case, since a tab control is a widget too.
    if (auto* tabs = qobject_cast<TabControl*>(object))
        return new TabListAccessible(tabs);
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* tabs = widget ? qobject_cast<TabControl*>(widget->parentWidget()) : nullptr)
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->page(i) == widget)
                return new PageAccessible(widget, tabs, i);
    // Null lets Qt go on to its other factories for widgets that are neither.
    return nullptr;
}

} // namespace

namespace TabControlAccessible {

void install()
{
    // A static is initialised once, so many controls can call this and the factory is still added
    // a single time.
    static const bool installed = (QAccessible::installFactory(&factory), true);
    Q_UNUSED(installed);
}

void selectionChanged(TabControl* tabs)
{
    if (!QAccessible::isActive())
        return;
    // The child number is the page index, the same numbering child() uses, so current_ must
    // already hold the new page when this is called.
    QAccessibleEvent selection(tabs, QAccessible::Selection);
    selection.setChild(tabs->currentIndex());
    QAccessible::updateAccessibility(&selection);
    // Turning pages by key leaves the focus on the same widget, so Qt reports no focus change and
    // the move to another tab has to be announced here.
    if (tabs->hasFocus()) {
        QAccessibleEvent focus(tabs, QAccessible::Focus);
        focus.setChild(tabs->currentIndex());
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace TabControlAccessible

} // namespace kestrune::windows
