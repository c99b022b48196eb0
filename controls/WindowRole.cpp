/*
 * Gives a top-level window a chosen accessible role: setWindowRole stores it as a dynamic
 * property, and a factory installed once, on the first call, reads it when Qt builds the window's
 * accessible interface.
 */
#include "controls/WindowRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace controls {

namespace {

constexpr const char* kRoleProperty = "zorvixAccessibleRole";

QAccessibleInterface* windowFactory(const QString&, QObject* object) {
    auto* window = qobject_cast<QWidget*>(object);
    if (!window || !window->isWindow())
        return nullptr;
    const QVariant role = window->property(kRoleProperty);
    // Null leaves the object to Qt's other factories.
    return role.isValid() ? new QAccessibleWidget(window, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void setWindowRole(QWidget* window, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kRoleProperty, int(role));
}

} // namespace controls
