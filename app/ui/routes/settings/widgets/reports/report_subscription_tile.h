#pragma once

#include "data/report_subscription.h"
#include "routes/settings/settings_pieces.h"

#include <functional>
#include <optional>

class Spinner;

// A small text action of a report row: icon (or a spinner while loading) and label.
class ReportTileAction : public QWidget {
    Q_OBJECT
public:
    ReportTileAction(const QString &icon, const QString &label, bool destructive, QWidget *parent = nullptr);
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
    QString m_icon;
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

    settings_ui::SwitchButton *enableSwitch() const { return m_switch; }
    ReportTileAction *editAction() const { return m_edit; }
    ReportTileAction *sendTestAction() const { return m_sendTest; }
    ReportTileAction *deleteAction() const { return m_delete; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *metaLabel() const { return m_meta; }
    QLabel *errorLabel() const { return m_error; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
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

    ReportSubscription m_subscription;
    QWidget *m_body; // holds the tile's layout; the tile itself has none
    settings_ui::GlyphLabel *m_badge;
    QLabel *m_summary;
    QLabel *m_meta;
    QWidget *m_errorRow;
    QLabel *m_error;
    QWidget *m_actions;
    ReportTileAction *m_edit;
    ReportTileAction *m_sendTest;
    ReportTileAction *m_delete;
    settings_ui::SwitchButton *m_switch;
    QString m_badgeSymbol;
    std::optional<bool> m_enabledLook;
};
