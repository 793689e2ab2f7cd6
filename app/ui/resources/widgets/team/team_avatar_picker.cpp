/*
 * Lays out a row of avatar tiles that wraps to the width it gets, and reports the tile the user
 * activates. The picker builds one tile for no avatar and one for each preset address, and gives
 * each a callback that passes its address to the picker's own callback. A tap does not move the
 * selection mark: that changes when the owner calls setSelected or builds a new picker. Tiles ask
 * the shared image cache for their picture while painting, and repaint when the cache signals a
 * change for their address.
 */
#include "resources/widgets/team/team_avatar_picker.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/kit_icons.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The tile side must stay equal to the 36 in AvatarOption::sizeHint, and paintEvent's fixed boxes
// are centred for it: 4 + 28 + 4 and 9 + 18 + 9.
constexpr int kSide = 36;
constexpr int kGap = 8;
constexpr int kPresets = 10;
} // namespace

TeamAvatarPicker::TeamAvatarPicker(const std::optional<QString> &selected,
                                   std::function<void(const std::optional<QString> &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    // The wrapped rows make the height depend on the width, so the policy has to announce it for
    // layouts that ask through heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The empty option comes first, so the no-avatar tile leads the row and there is one tile more
    // than there are presets.
    QList<std::optional<QString>> addresses{std::nullopt};
    for (const QString &a : presetAddresses())
        addresses.append(a);
    for (const std::optional<QString> &address : addresses) {
        auto *option = new AvatarOption(address, false, [this, address] {
            if (m_onChanged) {
                // The owner may rebuild the picker from inside the callback, which would destroy
                // m_onChanged while it runs. The local copy keeps the function alive until it
                // returns.
                auto onChanged = m_onChanged;
                onChanged(address);
            }
        }, this);
        m_options.append(option);
    }
    // Tiles are created unselected and marked here in one pass, by the same path later changes
    // take.
    setSelected(selected);
    place(width());
}

QStringList TeamAvatarPicker::presetAddresses()
{
    const QString site = KitEnvironment::current().siteAddress;
    QStringList addresses;
    for (int i = 1; i <= kPresets; ++i) {
        // Each local copy is registered under the very address just appended, because the cache is
        // asked for the picture by that address.
        addresses.append(site + QStringLiteral("/avatars/avatar_%1.png").arg(i));
        // The application carries the same pictures: they show without the site (offline, in
        // the sandbox), in the picker and wherever a team shows its avatar.
        ImageCache::addLocalCopy(addresses.last(), QStringLiteral(":/icons/avatars/avatar_%1.png").arg(i));
    }
    return addresses;
}

void TeamAvatarPicker::setSelected(const std::optional<QString> &selected)
{
    // Two empty optionals compare equal, so no choice marks the no-avatar tile. An address that is
    // not among the presets marks no tile at all.
    for (AvatarOption *option : m_options)
        option->setSelected(option->address() == selected);
}

int TeamAvatarPicker::heightForWidth(int width) const
{
    // Must stay the same formula as in place, or the height would not match the rows laid out. The
    // added gap makes up for the last tile having none after it: 11 tiles at width 220 give 228 /
    // 44 = 5 per row, 3 rows, and 3 * 36 + 2 * 8 = 124. Below one tile's width it still counts one
    // per row.
    const int perRow = std::max(1, (width + kGap) / (kSide + kGap));
    const int rows = (int(m_options.size()) + perRow - 1) / perRow;
    return rows * kSide + (rows - 1) * kGap;
}

QSize TeamAvatarPicker::sizeHint() const
{
    // The preferred width holds all tiles in one row: 11 * 44 - 8 = 476.
    const int w = int(m_options.size()) * (kSide + kGap) - kGap;
    return QSize(w, kSide);
}

QSize TeamAvatarPicker::minimumSizeHint() const { return QSize(kSide, kSide); }

void TeamAvatarPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width());
}

void TeamAvatarPicker::place(int width)
{
    // A wrap: options in rows from the leading edge, 8 apart both ways.
    const int perRow = std::max(1, (width + kGap) / (kSide + kGap));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_options.size(); ++i) {
        const int col = i % perRow;
        const int row = i / perRow;
        int x = col * (kSide + kGap);
        // Mirrors the column inside the width: at 220, column 0 moves from x 0 to 220 - 0 - 36 =
        // 184.
        if (rtl)
            x = width - x - kSide;
        m_options[i]->setGeometry(x, row * (kSide + kGap), kSide, kSide);
    }
}

// ---- AvatarOption ----

AvatarOption::AvatarOption(const std::optional<QString> &address, bool selected, std::function<void()> onTap,
                           QWidget *parent)
    : QWidget(parent), m_address(address), m_selected(selected), m_onTap(std::move(onTap))
{
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 8});
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // The signal goes out for any address, so each tile filters for its own. This is how a picture
    // that was not ready at the first paint gets drawn later.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &changed) {
        if (m_address && *m_address == changed)
            update();
    });
}

void AvatarOption::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void AvatarOption::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AvatarOption::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AvatarOption::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the tile, so a press that is dragged off it chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The callback may delete this tile. The copy also holds the captured address that is
        // passed on by reference, and returning at once means no member is read afterwards.
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AvatarOption::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AvatarOption::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = dark ? QColor(255, 255, 255, 13) : QColor(0, 0, 0, 10);
    // Selection wins over hover, so a selected tile keeps the accent fill under the pointer.
    if (m_selected)
        fill = c.accent;
    else if (m_hovered)
        fill = c.surfaceVariant;
    const double line = m_selected ? 1.5 : 0.5;
    p.setPen(QPen(m_selected ? c.accent : c.border, line));
    p.setBrush(fill);
    // The outline is centred on its path, so the rect shrinks by half the line, 0.75 when selected
    // and 0.25 otherwise, to keep the stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 8, 8);

    if (!m_address) {
        paintKitIcon(p, KitIcon::block, QRectF(9, 9, 18, 18), m_selected ? QColor(Qt::white) : c.textSecondary);
        return;
    }
    const ImageCache::Picture picture = ImageCache::instance().picture(*m_address, QSize(28, 28), devicePixelRatioF(), 6);
    // The source rect is in the pixmap's own pixels, so the whole picture fills the 28 box at any
    // device pixel ratio. In a state not handled here the tile stays blank until the cache reports
    // a change.
    if (picture.state == ImageCache::State::ready)
        p.drawPixmap(QRectF(4, 4, 28, 28), picture.pixmap, QRectF(QPointF(0, 0), QSizeF(picture.pixmap.size())));
    else if (picture.state == ImageCache::State::failed || picture.state == ImageCache::State::none)
        paintKitIcon(p, KitIcon::brokenImage, QRectF(9, 9, 18, 18), c.textSecondary);
}
