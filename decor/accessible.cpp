#include "decor/accessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kestrune::decor {
namespace {

constexpr const char* kRoleProperty = "kestruneAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || !pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QWidget* w = widget();
        const QPointF centre = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(centre);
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
    return role.isValid() ? new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name)
{
    static const bool installed = (QAccessible::installFactory(&roleFactory), true);
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    widget->setAccessibleName(name);
}

} // namespace kestrune::decor
