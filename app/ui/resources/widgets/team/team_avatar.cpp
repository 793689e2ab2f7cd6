/*
 * Draws a team's picture, or its initial on an accent-coloured rounded box while no picture is
 * ready. Each paint asks ImageCache for the current state, and the cache's pictureChanged signal
 * triggers the repaint that swaps the initial for the picture.
 */
#include "resources/widgets/team/team_avatar.h"

#include "resources/widgets/shared/image_cache.h"
#include "system/theme/current_theme.h"

#include <QPainter>
#include <QPainterPath>

TeamAvatar::TeamAvatar(const QString &name, const std::optional<QString> &address, int size, qreal radius, QWidget *parent)
    : QWidget(parent), m_size(size), m_radius(radius)
{
    setFixedSize(size, size);
    setTeam(name, address);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &changed) {
        // The cache is shared, so changes to other pictures are ignored.
        if (changed == m_address)
            update();
    });
}

void TeamAvatar::setTeam(const QString &name, const std::optional<QString> &address)
{
    // A missing or blank address becomes an empty string, which means no picture throughout this
    // class.
    const QString a = address.value_or(QString()).trimmed();
    if (name == m_name && a == m_address)
        return;
    m_name = name;
    m_address = a;
    setAccessibleName(name);
    update();
}

void TeamAvatar::setInitialColor(const QColor &color)
{
    m_initialColor = color;
    update();
}

QString TeamAvatar::initial() const
{
    const QString trimmed = m_name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

bool TeamAvatar::showsImage() const
{
    // Asks with the same size, pixel ratio and radius as paintEvent(), so both look up the same
    // picture.
    return !m_address.isEmpty() &&
           ImageCache::instance().picture(m_address, QSize(m_size, m_size), devicePixelRatioF(), m_radius).state ==
               ImageCache::State::ready;
}

void TeamAvatar::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    if (!m_address.isEmpty()) {
        const ImageCache::Picture picture = ImageCache::instance().picture(m_address, QSize(m_size, m_size), devicePixelRatioF(), m_radius);
        if (picture.state == ImageCache::State::ready) {
            // The source rectangle is in the pixmap's own pixels, so the whole picture is scaled
            // into the box at any pixel ratio.
            p.drawPixmap(box, picture.pixmap, QRectF(QPointF(0, 0), QSizeF(picture.pixmap.size())));
            return;
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawRoundedRect(box, m_radius, m_radius);
    QFont f = font();
    // A size of 32 gives 14 px; a size of 16 would give 7 and is raised to 9.
    f.setPixelSize(std::max(9, int(m_size * 0.45)));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // An invalid colour, such as a default QColor, selects the theme's colour.
    p.setPen(m_initialColor.isValid() ? m_initialColor : c.textOnColor);
    p.drawText(box, Qt::AlignCenter, initial());
}
