/*
 * Gives widgets a screen-reader role and name through dynamic properties instead of a subclass for
 * each. The setters store the properties and install a factory; when Qt asks for a widget's
 * interface, the factory reads the stored role and builds one that answers from the same
 * properties.
 */
#include "decor/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kestrune::decor {
namespace {

constexpr const char* kRoleProperty = "kestruneAccessibleRole";
constexpr const char* kNameProperty = "kestruneAccessibleName";
constexpr const char* kOutOfSightProperty = "kestruneAccessibleOutOfSight";

class RoleAccessible : public QAccessibleWidget {
public:
    // The role is fixed here, when the interface is made, while the name and the out-of-sight mark
    // are read from the widget at each query.
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }

    QString text(QAccessible::Text t) const override
    {
        // The name given with the role, unless one was set on the widget since.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property(kNameProperty).toString();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Only ever adds the flag: an unset property reads as false and leaves the base state as
        // it was.
        if (widget()->property(kOutOfSightProperty).toBool())
            s.offscreen = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        // Checked again here, since the widget may have been disabled after the action names were
        // read.
        if (name != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QWidget* w = widget();
        const QPointF centre = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(centre);
        // Real mouse events, so the widget's own click handling runs. Both are delivered before
        // doAction returns; the release lists no button as still held.
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

private:
    bool pressable() const
    {
        return (role() == QAccessible::Link || role() == QAccessible::Button) && widget()->isEnabled();
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    // Null for a widget without a stored role lets Qt go on to its other interface sources.
    return role.isValid() ? new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name)
{
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = (QAccessible::installFactory(&roleFactory), true);
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // Kept with the role rather than set as the widget's accessible name: a
    // name set tells the accessibility bridge, whose first use connects to
    // the session bus and waits for it, however early the window is.
    widget->setProperty(kNameProperty, name);
}

void setAccessibleBlank(QWidget* widget, bool outOfSight)
{
    // The empty name goes through the same property, so a name set on the widget itself would
    // still be read out.
    setAccessibleRole(widget, QAccessible::Whitespace, QString());
    widget->setProperty(kOutOfSightProperty, outOfSight);
}

} // namespace kestrune::decor
