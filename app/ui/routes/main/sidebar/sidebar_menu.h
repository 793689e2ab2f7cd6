#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// One item of a sidebar menu: a value the caller switches on, or a divider.
struct SidebarMenuItem {
    QString value;
    QString label;
    bool enabled = true;
    bool danger = false;
    bool divider = false;

    static SidebarMenuItem separator()
    {
        SidebarMenuItem item;
        item.divider = true;
        return item;
    }
};

// Shows a menu at a global position and completes with the chosen value, or nothing when it was
// dismissed. A menu without items is not shown. Tests replace it with a scripted one.
using SidebarMenuPresenter =
    std::function<QCoro::Task<std::optional<QString>>(QWidget *owner, QPoint globalPos, QList<SidebarMenuItem> items)>;

SidebarMenuPresenter popupSidebarMenu();
