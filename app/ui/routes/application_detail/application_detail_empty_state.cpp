/*
 * Builds a centred heading, a subheading and a two-column grid of cards, each of which starts one
 * way of adding keywords. setOffer() stores the actions and, when the offer differs from the last
 * one, has rebuild() make a new set of cards and hand them to the grid. A card holds a small
 * function that looks up its action in m_actions at the moment of use, so actions can be replaced
 * without touching the cards. The card paints its own background and icon tile, while its texts
 * and button are child widgets laid out below the tile.
 */
#include "routes/application_detail/application_detail_empty_state.h"

#include "resources/widgets/shared/dialog_placement.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/themed_label.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {


// Side of the icon tile in pixels. The layout's top margin and paintEvent() both build on it: the
// title starts at 20 + 40 + 14 = 74, clear of the painted tile.
constexpr int kTile = 40;

} // namespace

// --- Card -------------------------------------------------------------------------------------

EmptyStateCard::EmptyStateCard(KitIcon icon, QString title, QString description, QString buttonLabel,
                               std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap)), m_fill(new QVariantAnimation(this))
{
    // The description and button colours are read once, here, whereas paintEvent() reads the theme
    // each time. A repaint alone would therefore leave those two in the old colours after a theme
    // change.
    const CustomThemes &c = CurrentTheme::instance().colors();
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_fill->setDuration(kFillMs);
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_amount = v.toDouble();
        update();
    });
    auto *col = new QVBoxLayout(this);
    // The icon tile is painted in the top 40 px; the title starts 14 below it.
    col->setContentsMargins(20, 20 + kTile + 14, 20, 20);
    col->setSpacing(0);
    col->addWidget(new ThemedLabel(title, 14, &CustomThemes::textPrimary, QFont::DemiBold, this));
    col->addSpacing(6);
    auto *desc = new ElidedTextLabel(this);
    desc->setObjectName(QStringLiteral("description"));
    desc->setFont(pieces::font(12));
    desc->setLineHeight(1.4);
    desc->setMaxLines(12);
    desc->setTextColor(c.textSecondary);
    desc->setText(description);
    col->addWidget(desc);
    col->addSpacing(16);
    m_button = new LiquidGlassPillButton(buttonLabel, m_onTap, c.accent, false, this);
    col->addWidget(m_button, 0, Qt::AlignLeft); // leading: mirrored right to left
}

void EmptyStateCard::tap()
{
    if (m_onTap) m_onTap();
}

// Starts from the present m_amount, so a pointer that leaves at 0.4 fades back from 0.4 instead of
// jumping to 1 first. The running animation is stopped before its end points are changed.
void EmptyStateCard::animateTo(double target)
{
    m_fill->stop();
    m_fill->setStartValue(m_amount);
    m_fill->setEndValue(target);
    m_fill->start();
}

void EmptyStateCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = c.border;
    border.setAlpha(40);
    p.setPen(QPen(border, 0.5));
    p.setBrush(lerpColor(c.surfaceVariant, c.cardBackground, m_amount));
    // The half-pixel inset keeps the outline inside the widget, where its outer edge is not cut
    // off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor tile = c.accent;
    tile.setAlpha(20);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The layout mirrors child widgets by itself, but painted shapes must be mirrored by hand. In
    // a card 300 wide the tile starts at 20, or at 300 - 20 - 40 = 240 right to left.
    const QRectF box(rtl ? width() - 20 - kTile : 20, 20, kTile, kTile);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(box, 10, 10);
    paintKitIcon(p, m_icon, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), c.accent);
}

void EmptyStateCard::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    // A card without an action does not light up. leaveEvent() needs no such test, as fading from
    // 0 to 0 changes nothing.
    if (m_onTap) animateTo(1);
}

void EmptyStateCard::leaveEvent(QEvent *)
{
    m_hovered = false;
    animateTo(0);
}

void EmptyStateCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has since left it,
    // so the position is tested: dragging off the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

// --- Grid -------------------------------------------------------------------------------------

EmptyStateCardGrid::EmptyStateCardGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
}

// The old cards are deleted before the new ones are placed, so the list must not contain a card
// that is already in the grid, and pointers from an earlier cards() call dangle afterwards.
void EmptyStateCardGrid::setCards(const QList<EmptyStateCard *> &cards)
{
    qDeleteAll(m_cards);
    m_cards = cards;
    for (int i = 0; i < cards.size(); ++i) {
        // Reparenting hides a widget in Qt, hence the show() below. Cards fill the rows in list
        // order: index 3 lands in row 1, column 1.
        cards[i]->setParent(this);
        m_grid->addWidget(cards[i], i / 2, i % 2, Qt::AlignTop);
        cards[i]->show();
    }
}

// --- Empty state ------------------------------------------------------------------------------

ApplicationDetailEmptyState::ApplicationDetailEmptyState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(32, 24, 32, 24);
    auto *column = new QWidget(this);
    column->setMaximumWidth(720);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addStretch(1);
    m_heading = new ThemedLabel(QString(), 18, &CustomThemes::textPrimary, QFont::Bold, column);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_subheading = new ThemedLabel(QString(), 13, &CustomThemes::textSecondary, QFont::Normal, column);
    m_subheading->setAlignment(Qt::AlignHCenter);
    m_subheading->setWordWrap(true);
    col->addWidget(m_heading);
    col->addSpacing(4);
    col->addWidget(m_subheading);
    col->addSpacing(28);
    m_grid = new EmptyStateCardGrid(column);
    col->addWidget(m_grid);
    // The block stands in the middle of the tab.
    col->addStretch(1);
    outer->addWidget(column, 1);
    // A theme change paints the cards anew.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        // Until the first setOffer() there is no offer, and rebuild() dereferences it unchecked.
        if (m_offer) rebuild();
    });
}

void ApplicationDetailEmptyState::setOffer(const Offer &offer, Actions actions)
{
    m_actions = std::move(actions);
    // The first call gets past this test because an empty optional equals no Offer.
    if (m_offer == offer) return;
    m_offer = offer;
    rebuild();
}

void ApplicationDetailEmptyState::rebuild()
{
    m_heading->setText(translate(QStringLiteral("empty_no_keyword_data")));
    m_subheading->setText(translate(QStringLiteral("empty_get_started")));

    const Offer &offer = *m_offer;
    // The actions are read when a card is used, so later pages' actions count; each learns
    // where the card used stands.
    using Action = std::function<void(double)> Actions::*;
    // Takes a pointer to a member of Actions rather than the function itself, which is what lets
    // the card find the latest one in m_actions. For a disabled offer it returns an empty
    // function, and the card takes that as having no action.
    auto action = [this](Action which, int index) -> std::function<void()> {
        if (!m_offer || !m_offer->enabled) return {};
        return [this, which, index] {
            // The card does not exist yet when this function is made, so it is looked up in the
            // grid by its index on use. An action that was left unset does nothing.
            const double anchor = horizontalOffsetOf(m_grid->cards().value(index));
            if (const std::function<void(double)> &run = m_actions.*which) run(anchor);
        };
    };
    struct Card {
        KitIcon icon;
        const char *title, *description, *button;
        Action action;
    };
    // The order of the appends is the order on screen. Adding by hand has no condition, so the
    // list is not empty. A default Offer gives two cards in one row; with everything on there are
    // five, and the transfer card stands alone in the third row.
    QList<Card> shown;
    if (offer.discovery) {
        shown.append({KitIcon::searchList, "menu_keyword_discovery", "empty_discovery_desc", "empty_discover",
                      &Actions::onDiscover});
        shown.append({KitIcon::sparkle, "menu_advanced_keyword_discovery", "empty_advanced_discovery_desc",
                      "empty_advanced_discover", &Actions::onAdvancedDiscover});
    }
    shown.append({KitIcon::pencil, "menu_add_keywords", "empty_add_keywords_desc", "empty_add", &Actions::onAddKeywords});
    if (offer.importCsv)
        shown.append({KitIcon::upload, "menu_import_csv", "empty_import_csv_desc", "import", &Actions::onImportCsv});
    if (offer.transfer)
        shown.append({KitIcon::swap, "menu_transfer_keywords", "empty_transfer_desc", "empty_transfer",
                      &Actions::onTransfer});
    QList<EmptyStateCard *> cards;
    m_keys.clear();
    for (const Card &card : shown) {
        const QString key = QString::fromLatin1(card.title);
        // cards.size() before the append is the index this card will have in the grid. The card
        // has no parent until setCards() adopts it.
        auto *w = new EmptyStateCard(card.icon, translate(key), translate(QString::fromLatin1(card.description)),
                                     translate(QString::fromLatin1(card.button)), action(card.action, int(cards.size())));
        w->setObjectName(key);
        cards << w;
        m_keys << key;
    }
    m_grid->setCards(cards);
}
