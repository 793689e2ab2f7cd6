#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedTextLabel;
class LiquidGlassPillButton;
class QGridLayout;
class QLabel;
class QVariantAnimation;

// One way to get keywords on the empty keywords tab: icon tile, title, description and a button.
// Without an action it is shown disabled. The fill turns to the card background over 150 ms
// while the pointer is over an enabled card; a click anywhere on it runs the action.
class EmptyStateCard : public QWidget {
    Q_OBJECT
public:
    EmptyStateCard(KitIcon icon, QString title, QString description, QString buttonLabel,
                   std::function<void()> onTap, QWidget *parent = nullptr);

    bool isEnabledCard() const { return bool(m_onTap); }
    bool isHovered() const { return m_hovered; }
    // How far the fill has turned to the hover look (0 to 1).
    double hoverAmount() const { return m_amount; }
    void tap();

    static constexpr int kFillMs = 150;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void animateTo(double target);

    KitIcon m_icon;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    double m_amount = 0;
    QVariantAnimation *m_fill;
    LiquidGlassPillButton *m_button = nullptr;
};

// The cards two to a row, of equal width 12 apart, rows 12 apart, each card as tall as its own
// content and aligned to the top of its row; an odd last card takes the left half.
class EmptyStateCardGrid : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateCardGrid(QWidget *parent = nullptr);
    // Takes the cards (the old ones are deleted).
    void setCards(const QList<EmptyStateCard *> &cards);
    QList<EmptyStateCard *> cards() const { return m_cards; }

private:
    QGridLayout *m_grid;
    QList<EmptyStateCard *> m_cards;
};

// The keywords tab of an application without keywords: a heading and the ways to get keywords
// (discovery and advanced discovery when the application has a store listing, adding by hand,
// a CSV import, and a transfer from another country when one has keywords). While a refresh runs
// every card is disabled.
class ApplicationDetailEmptyState : public QWidget {
    Q_OBJECT
public:
    // Each is given the leading edge of the card that was used (horizontalOffsetOf).
    struct Actions {
        std::function<void(double anchor)> onDiscover;
        std::function<void(double anchor)> onAdvancedDiscover;
        std::function<void(double anchor)> onAddKeywords;
        std::function<void(double anchor)> onImportCsv;
        std::function<void(double anchor)> onTransfer;
    };
    // Which cards show and whether they can be used.
    struct Offer {
        bool discovery = false;
        bool importCsv = true;
        bool transfer = false;
        bool enabled = true;
        bool operator==(const Offer &) const = default;
    };

    explicit ApplicationDetailEmptyState(QWidget *parent = nullptr);

    // Builds the cards again only when the offer changed; the actions are taken each time.
    void setOffer(const Offer &offer, Actions actions);
    EmptyStateCardGrid *grid() const { return m_grid; }
    // The shown cards' title keys, in order.
    QStringList cardKeys() const { return m_keys; }

private:
    void rebuild();

    QLabel *m_heading;
    QLabel *m_subheading;
    EmptyStateCardGrid *m_grid;
    std::optional<Offer> m_offer;
    Actions m_actions;
    QStringList m_keys;
};
