/*
 * Measures and paints a team's avatar, name and role, both for the TeamCard widget and for callers
 * that have only a painter and a rect. Every size comes from one of two looks, compact or regular,
 * which height, paintAvatar and paint look up separately, so they agree as long as they get the
 * same flag. Positions are worked out left to right and mirrored at the moment of drawing.
 * TeamCard adds a fixed height, an accessible name, and repaints on theme and picture changes.
 */
#include "resources/widgets/team/team_card.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QRegularExpression>

#include <cmath>

namespace team_card {

namespace {

// Pixel sizes of one look; padH and padV are the space at each side of the card, not the total.
struct Look {
    double padH, padV, avatar, radius, nameSize, initialsSize;
};

Look lookOf(bool compact)
{
    // The values follow the field order of Look, so the regular card has a 28 avatar with a 12
    // name, and the compact one a 24 avatar with a 13 name.
    return compact ? Look{8, 6, 24, 5, 13, 10} : Look{10, 8, 28, 6, 12, 11};
}

QString elide(const QString &given, const QFont &f, double width)
{
    // The display form is made first, so the width is measured on the text that is really drawn.
    const QString text = outside_text::forDisplay(given);
    const QFontMetricsF fm(f);
    // Callers may pass a width with no room left; it is clamped to zero before eliding.
    return fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, std::max(0.0, width)) : text;
}

} // namespace

QString initials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Trimming matters: a leading space would otherwise give an empty first part. "  blue sky team
    // " splits into three words and gives "BS". A blank name still gives one part, an empty one,
    // which ends at the "?" below.
    const QStringList parts = name.trimmed().split(spaces);
    if (parts.size() >= 2)
        return (pieces::firstCharacter(parts[0], QString()) + pieces::firstCharacter(parts[1], QString())).toUpper();
    const QString only = parts.isEmpty() ? QString() : parts.first();
    if (only.isEmpty())
        return QStringLiteral("?");
    return pieces::firstCharacter(only, QString()).toUpper();
}

double height(bool compact)
{
    const Look look = lookOf(compact);
    // Measured in the demi-bold weight whatever the row's state, so a card does not change height
    // when it becomes active.
    const double name = QFontMetricsF(pieces::font(int(look.nameSize), QFont::DemiBold)).height();
    const double text = compact ? name : name + QFontMetricsF(pieces::font(10)).height();
    // The taller of avatar and text decides. With text no taller than the avatar, the regular card
    // is 28 + 2 * 8 = 44 and the compact one 24 + 2 * 6 = 36.
    return std::ceil(std::max(look.avatar, text) + 2 * look.padV);
}

void paintAvatar(QPainter &p, const QRectF &square, const Team &team, bool isActive, bool compact)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Look look = lookOf(compact);
    // A team without an avatar is looked up with an empty address, and any state other than ready
    // leads to the initials.
    const QString address = team.avatar().value_or(QString());
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const ImageCache::Picture picture =
        ImageCache::instance().picture(address, square.size().toSize(), dpr, look.radius);
    // Font, pen and brush change below; saving them lets the caller go on with its own painter
    // state.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (picture.state == ImageCache::State::ready) {
        p.drawPixmap(square, picture.pixmap, QRectF(QPointF(0, 0), QSizeF(picture.pixmap.size())));
    } else {
        // No picture, or one that is still loading or could not be loaded: the initials.
        p.setPen(Qt::NoPen);
        p.setBrush(isActive ? c.accent : c.textTertiary);
        p.drawRoundedRect(square, look.radius, look.radius);
        p.setFont(pieces::font(int(look.initialsSize), QFont::Bold));
        p.setPen(Qt::white);
        p.drawText(square, Qt::AlignCenter, initials(team.name()));
    }
    p.restore();
}

void paint(QPainter &p, const QRectF &rect, const Team &team, bool isActive, bool compact, Qt::LayoutDirection direction)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Look look = lookOf(compact);
    const bool rtl = direction == Qt::RightToLeft;
    const auto m = [&](const QRectF &r) {
        // Mirrors a box inside the card: in a rect from 0 to 200, an avatar at 10 to 38 moves to 0
        // + 200 - 38 = 162.
        return rtl ? QRectF(rect.left() + rect.right() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    // The side is already chosen from the direction argument. AlignAbsolute stops Qt from flipping
    // it again by the painter's own layout direction.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (isActive) {
        QColor fill = c.accent;
        fill.setAlpha(15);
        QColor line = c.accent;
        line.setAlpha(40);
        p.setPen(QPen(line, 0.5));
        p.setBrush(fill);
        const double radius = compact ? 6 : 8;
        // Moved in by half the 0.5 pen, so the outline is not cut off at the card's edge.
        p.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    }
    const double mid = rect.center().y();
    const QRectF avatar(rect.left() + look.padH, mid - look.avatar / 2, look.avatar, look.avatar);
    paintAvatar(p, m(avatar), team, isActive, compact);

    const double textLeft = avatar.right() + 8;
    const double textRight = rect.right() - look.padH;
    // In the compact look the weight marks the active team; the regular look is demi-bold either
    // way.
    const QFont nameFont = pieces::font(int(look.nameSize), compact && !isActive ? QFont::Normal : QFont::DemiBold);
    const QFont roleFont = pieces::font(10);
    const QString role = team.localizedRole(translate);
    const double nameH = QFontMetricsF(nameFont).height();
    if (compact) {
        // Name, then the role at the end of the row.
        const double roleW = std::min((textRight - textLeft) / 2, std::ceil(QFontMetricsF(roleFont).horizontalAdvance(role)));
        // The role takes at most half the room and the name gets the rest, less a gap of 6. In a
        // 200 wide row the text runs from 40 to 192, so a 30 wide role leaves 152 - 30 - 6 = 116
        // for the name.
        const double nameW = std::max(0.0, textRight - textLeft - roleW - 6);
        p.setFont(nameFont);
        p.setPen(c.textPrimary);
        p.drawText(m(QRectF(textLeft, mid - nameH / 2, nameW, nameH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
                   elide(team.name(), nameFont, nameW));
        p.setFont(roleFont);
        p.setPen(c.textMuted);
        p.drawText(m(QRectF(textRight - roleW, mid - nameH / 2, roleW, nameH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
                   elide(role, roleFont, roleW));
    } else {
        // Name over role; a team without a name shows its role alone, centred beside the avatar.
        const double roleH = QFontMetricsF(roleFont).height();
        const bool named = !team.name().trimmed().isEmpty();
        // Centres the lines that are really drawn. With mid 22, name height 16 and role height 12,
        // the name starts at 8 and the role at 24; without a name the role starts at 16.
        const double top = named ? mid - (nameH + roleH) / 2 : mid - roleH / 2;
        const double w = std::max(0.0, textRight - textLeft);
        if (named) {
            p.setFont(nameFont);
            p.setPen(c.textPrimary);
            p.drawText(m(QRectF(textLeft, top, w, nameH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
                       elide(team.name(), nameFont, w));
        }
        p.setFont(roleFont);
        p.setPen(c.textTertiary);
        p.drawText(m(QRectF(textLeft, named ? top + nameH : top, w, roleH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine,
                   elide(role, roleFont, w));
    }
    p.restore();
}

} // namespace team_card

TeamCard::TeamCard(const Team &team, bool isActive, bool compact, QWidget *parent)
    : QWidget(parent), m_team(team), m_active(isActive), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on the look alone, which stays as constructed, so setTeam has no need to
    // set it again.
    setFixedHeight(int(team_card::height(compact)));
    setAccessibleName(team.name());
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // The cache reports changes for any address; only this team's picture needs a repaint.
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &address) {
        if (m_team.avatar() && *m_team.avatar() == address)
            update();
    });
}

void TeamCard::setTeam(const Team &team, bool isActive)
{
    m_team = team;
    m_active = isActive;
    // The accessible name is a copy taken from the team, so it must be renewed with it.
    setAccessibleName(team.name());
    update();
}

QSize TeamCard::sizeHint() const { return QSize(200, int(team_card::height(m_compact))); }
QSize TeamCard::minimumSizeHint() const { return QSize(80, int(team_card::height(m_compact))); }

void TeamCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    team_card::paint(p, QRectF(rect()), m_team, m_active, m_compact, layoutDirection());
}
