#include "routes/main/sidebar/sidebar_menu.h"

#include "system/theme/current_theme.h"

#include <QCoro/QCoroSignal>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Carries the first outcome of a menu (a choice, or its closing) to the awaiting task.
class MenuOutcome : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<QString> value)
    {
        if (m_done) {
            return;
        }
        m_done = true;
        emit done(value.value_or(QString()), value.has_value());
    }

signals:
    void done(const QString &value, bool chosen);

private:
    bool m_done = false;
};

QString styleSheetOf()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; color: %3; }"
                          "QMenu::item { padding: 5px 18px 5px 12px; border-radius: 5px; }"
                          "QMenu::item:selected { background: %4; color: white; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }")
        .arg(c.dialogBackground.name(), c.border.name(), c.textPrimary.name(), c.accent.name(), c.textMuted.name());
}

} // namespace

SidebarMenuPresenter popupSidebarMenu()
{
    return [](QWidget *owner, QPoint globalPos, QList<SidebarMenuItem> items) -> QCoro::Task<std::optional<QString>> {
        bool any = false;
        for (const SidebarMenuItem &item : items) {
            any = any || !item.divider;
        }
        if (!any || !owner) {
            co_return std::nullopt;
        }
        auto *menu = new QMenu(owner);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setStyleSheet(styleSheetOf());
        auto outcome = std::make_unique<MenuOutcome>();
        MenuOutcome *relay = outcome.get();
        for (const SidebarMenuItem &item : items) {
            if (item.divider) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(item.label);
            action->setEnabled(item.enabled);
            const QString value = item.value;
            QObject::connect(action, &QAction::triggered, relay, [relay, value] { relay->finish(value); });
        }
        // The choice arrives after the menu hid: give it that turn of the loop.
        QObject::connect(menu, &QMenu::aboutToHide, relay,
                         [relay] { QTimer::singleShot(0, relay, [relay] { relay->finish(std::nullopt); }); });
        auto waiting = qCoro(relay, &MenuOutcome::done);
        menu->popup(globalPos);
        const auto [value, chosen] = co_await std::move(waiting);
        if (!chosen) {
            co_return std::nullopt;
        }
        co_return value;
    };
}

#include "sidebar_menu.moc"
