#pragma once

#include "data/report_subscription.h"
#include "resources/widgets/shared/kit_icons.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedTextLabel;
class LiquidGlassToggle;
class QGraphicsOpacityEffect;
class QTimer;
class Spinner;
class ThemedLabel;

// A small text action of a report row: icon (or a spinner while loading) and label.
class ReportTileAction : public QWidget {
    Q_OBJECT
public:
    ReportTileAction(KitIcon icon, const QString &label, bool destructive, QWidget *parent = nullptr);
    void setAction(std::function<void()> onTap, bool loading = false);
    bool isActive() const { return bool(m_onTap); }
    bool isLoading() const { return m_loading; }
    void setLabel(const QString &label);
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    KitIcon m_icon;
    QString m_label;
    bool m_destructive;
    bool m_loading = false;
    bool m_hover = false;
    std::function<void()> m_onTap;
    Spinner *m_spinner;
};

// One report subscription: channel badge, summary, meta line, last error, actions and switch.
class ReportSubscriptionTile : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool)> onToggle;
        std::function<void()> onEdit;
        std::function<void()> onSendTest;
        std::function<void()> onDelete;
    };
    explicit ReportSubscriptionTile(QWidget *parent = nullptr);

    void setData(const ReportSubscription &subscription, const QString &machineTimezone, bool mayEdit, bool busy,
                 bool sending, Actions actions);
    const ReportSubscription &subscription() const { return m_subscription; }
    // The parts of the meta line joined by "  ·  ".
    static QString _metaLine(const ReportSubscription &subscription, const QString &machineTimezone);

    LiquidGlassToggle *enableSwitch() const { return m_switch; }
    // How long the pointer rests on the summary before the recipients show (read through Motion).
    static constexpr int recipientsTooltipMs = 400;
    ReportTileAction *editAction() const { return m_edit; }
    ReportTileAction *sendTestAction() const { return m_sendTest; }
    ReportTileAction *deleteAction() const { return m_delete; }
    ElidedTextLabel *summaryLabel() const { return m_summary; }
    ThemedLabel *metaLabel() const { return m_meta; }
    ElidedTextLabel *errorLabel() const { return m_error; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the tile shows was made from these inputs; the same inputs again change nothing.
    struct Shown {
        ReportSubscription::Fields fields;
        QString machineTimezone;
        bool mayEdit = false;
        bool busy = false;
        bool sending = false;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown; // cleared when the theme or the language changes

    void fitHeight();
    // Shows the same inputs again (after a change of theme or language).
    void reshow();

    ReportSubscription m_subscription;
    Actions m_actionsGiven;
    QWidget *m_body; // holds the tile's layout; the tile itself has none
    class ChannelBadge *m_badge;
    ElidedTextLabel *m_summary;
    ThemedLabel *m_meta;
    QWidget *m_errorRow;
    ElidedTextLabel *m_error;
    QWidget *m_actions;
    ReportTileAction *m_edit;
    ReportTileAction *m_sendTest;
    ReportTileAction *m_delete;
    LiquidGlassToggle *m_switch;
    QGraphicsOpacityEffect *m_switchDim;
    QTimer *m_tooltipTimer;
    QString m_recipientsTip;
};
