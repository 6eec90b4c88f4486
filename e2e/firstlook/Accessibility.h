#pragma once
// What a screen reader reads of the program: the items of a menu with their
// names and whether they are enabled, and the buttons of a window that have
// no name to read. Both go through the accessibility interface, as an
// assistive tool does, not through the widgets' own properties.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QToolBar>
#include <QWidget>
#include <map>

// The menu's items as the accessibility interface reports them: name (the
// mnemonic's "&" dropped) to enabled.
inline std::map<QString, bool> AccessibleMenuItems(QMenu* menu) {
    std::map<QString, bool> items;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    if (!iface) return items;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || child->role() == QAccessible::Separator) continue;
        // The name without the key the item shows beside it.
        QString name = child->text(QAccessible::Name).section(QLatin1Char('\t'), 0, 0);
        name.remove(QLatin1Char('&'));
        if (!name.isEmpty()) items[name] = !child->state().disabled;
    }
    return items;
}

// A readable description of where a widget sits: its class and object name up through its parents.
inline QString WidgetPath(const QWidget* w) {
    QStringList parts;
    for (; w; w = w->parentWidget()) {
        QString part = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty()) part += QLatin1Char('#') + w->objectName();
        parts.prepend(part);
    }
    return parts.join(QStringLiteral(" > "));
}

// The buttons inside the window (tool buttons and the buttons of its tool
// bars included) that a user can see and whose accessible name is empty.
inline QStringList UnnamedButtons(QWidget* window) {
    QStringList unnamed;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window)) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty()) unnamed << WidgetPath(button);
    }
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!bar->isVisibleTo(window)) continue;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            QWidget* shown = bar->widgetForAction(action);
            QAccessibleInterface* iface = shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
            const bool named =
                iface ? !iface->text(QAccessible::Name).trimmed().isEmpty() : !action->text().trimmed().isEmpty();
            if (!named) unnamed << WidgetPath(bar) + QStringLiteral(" > action");
        }
    }
    return unnamed;
}
