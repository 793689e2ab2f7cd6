#include "routes/settings/widgets/appearance_controls.h"

#include "system/theme/current_theme.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

struct PreviewColors {
    QColor wallpaper, bar, foreground, dock;
};

PreviewColors previewColors(bool dark)
{
    if (dark)
        return {QColor("#2C1B3E"), QColor("#2A2A2E"), QColor("#DDDDDD"), QColor(0, 0, 0, 140)};
    return {QColor("#D4A7E8"), QColor("#F6F6F6"), QColor("#333333"), QColor(255, 255, 255, 180)};
}

void paintLogo(QPainter &p, const QPointF &at, const QColor &color)
{
    // A neutral round mark in place of a vendor logo.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, 2.5, 2.5);
}

void paintHalf(QPainter &p, bool dark, bool system, bool rtl, const QRectF &clip)
{
    const PreviewColors c = previewColors(dark);
    p.save();
    p.setClipRect(clip, Qt::IntersectClip);
    p.fillRect(QRectF(0, 0, 120, 78), c.wallpaper);
    p.fillRect(QRectF(0, 0, 120, 10), c.bar);
    QColor dots = c.foreground;
    dots.setAlpha(120);
    if (!system || dark) {
        p.setPen(Qt::NoPen);
        p.setBrush(dots);
        for (int i = 0; i < 3; ++i) {
            const qreal x = rtl ? 6 + i * 6 : 114 - i * 6;
            p.drawEllipse(QPointF(x, 5), 2, 2);
        }
    }
    if (!system || !dark)
        paintLogo(p, QPointF(rtl ? 114 : 6, 5), c.foreground);
    // The window.
    const QRectF win(34, 24, 52, 30);
    p.setPen(Qt::NoPen);
    for (int i = 4; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 40 / (i + 1)));
        p.drawRoundedRect(win.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), 3 + i * 0.5, 3 + i * 0.5);
    }
    p.setBrush(c.bar);
    p.drawRoundedRect(win, 3, 3);
    if (!system || !dark) {
        const QColor lights[] = {QColor("#FF5F57"), QColor("#FFBD2E"), QColor("#28C840")};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(lights[i]);
            p.drawEllipse(QPointF(win.left() + 4 + i * 4.5, win.top() + 3.5), 1.5, 1.5);
        }
    }
    if (!system) {
        QColor line = c.foreground;
        line.setAlpha(40);
        p.setBrush(line);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(win.left() + 5, win.top() + 11 + i * 5, 42 - i * 8, 2), 1, 1);
    }
    p.restore();
}

void paintDock(QPainter &p, bool system, const PreviewColors &c)
{
    const qreal inset = system ? 12 : 16;
    const QRectF dock(inset, 78 - 4 - 8, 120 - 2 * inset, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(system ? QColor(0, 0, 0, 80) : c.dock);
    p.drawRoundedRect(dock, 3, 3);
    const QColor icons[] = {QColor("#007AFF"), QColor("#FF9500"), QColor("#28CD41"), QColor("#FF3B30"), QColor("#5856D6")};
    const qreal total = 5 * 5 + 4 * 3;
    qreal x = dock.center().x() - total / 2;
    for (const QColor &icon : icons) {
        p.setBrush(icon);
        p.drawRoundedRect(QRectF(x, dock.top() + 1.5, 5, 5), 1, 1);
        x += 8;
    }
}

} // namespace

void paintDesktopPreview(QPainter &painter, ThemeType choice, const QRectF &target, bool rightToLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(target, 8, 8);
    painter.setClipPath(clip);
    painter.translate(target.topLeft());
    // Scaled to cover the frame.
    const qreal scale = std::max(target.width() / 120.0, target.height() / 78.0);
    painter.translate((target.width() - 120 * scale) / 2, (target.height() - 78 * scale) / 2);
    painter.scale(scale, scale);
    if (choice == ThemeType::system) {
        paintHalf(painter, false, true, rightToLeft, QRectF(0, 0, 60, 78));
        paintHalf(painter, true, true, rightToLeft, QRectF(60, 0, 60, 78));
        paintDock(painter, true, previewColors(false));
    } else {
        const bool dark = choice == ThemeType::dark;
        paintHalf(painter, dark, false, rightToLeft, QRectF(0, 0, 120, 78));
        paintDock(painter, false, previewColors(dark));
    }
    painter.restore();
}

ThemeOptionCard::ThemeOptionCard(ThemeType choice, std::function<void(ThemeType)> onTap, QWidget *parent)
    : QWidget(parent), m_choice(choice), m_onTap(std::move(onTap))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("themeCard_") + QString::number(int(choice)));
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void ThemeOptionCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QPixmap ThemeOptionCard::preview()
{
    const qreal dpr = devicePixelRatioF();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_cache.isNull() || m_cacheDpr != dpr || m_cacheRtl != rtl) {
        m_cache = QPixmap(QSize(72, 47) * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        paintDesktopPreview(p, m_choice, QRectF(0, 0, 72, 47), rtl);
        m_cacheDpr = dpr;
        m_cacheRtl = rtl;
    }
    return m_cache;
}

void ThemeOptionCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 72, 47);
    p.drawPixmap(QPointF(0, 0), preview());
    if (m_selected)
        p.setPen(QPen(c.accent, 3.5));
    else
        p.setPen(QPen(m_hover ? c.borderStrong : c.border, 1));
    p.setBrush(Qt::NoBrush);
    const qreal inset = m_selected ? 1.75 : 0.5;
    p.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), 10, 10);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    const QRect text(0, 51, 72, 16);
    p.drawText(text, Qt::AlignCenter, QFontMetrics(f).elidedText(themeTypeDisplayName(m_choice), Qt::ElideRight, 72));
}

void ThemeOptionCard::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ThemeOptionCard::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ThemeOptionCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap(m_choice);
}

void ThemeOptionCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        m_cache = QPixmap();
    QWidget::changeEvent(event);
}

LanguageButton::LanguageButton(std::function<void(LanguageOption)> onChosen, QWidget *parent)
    : QWidget(parent), m_onChosen(std::move(onChosen))
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("languageButton"));
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
}

void LanguageButton::setCurrent(LanguageOption option)
{
    m_current = option;
    updateGeometry();
    update();
}

void LanguageButton::choose(LanguageOption option)
{
    if (m_menu)
        m_menu->hide();
    if (m_onChosen)
        m_onChosen(option);
}

QSize LanguageButton::sizeHint() const
{
    const QString text = language_option::flag(m_current) + QStringLiteral("  ") + language_option::nativeName(m_current);
    return QSize(QFontMetrics(font()).horizontalAdvance(text) + 40, 30);
}

void LanguageButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setPen(c.textPrimary);
    const QString text = language_option::flag(m_current) + QStringLiteral("  ") + language_option::nativeName(m_current);
    QRect r = rect().adjusted(8, 0, -24, 0);
    if (rtl)
        r = rect().adjusted(24, 0, -8, 0);
    p.drawText(r, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
    p.setPen(c.textSecondary);
    p.drawText(rtl ? QRect(6, 0, 14, height()) : QRect(width() - 20, 0, 14, height()), Qt::AlignCenter, QStringLiteral("\u21C5"));
}

void LanguageButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void LanguageButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void LanguageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        openMenu();
}

QWidget *LanguageButton::menu()
{
    if (m_menu)
        return m_menu;
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_menu = new QWidget(this, Qt::Popup);
    m_menu->setObjectName(QStringLiteral("languageMenu"));
    auto *layout = new QVBoxLayout(m_menu);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("languageList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget{background:%1;color:%2;outline:0;}"
                                       "QListWidget::item{height:32px;padding:0 8px;border-radius:6px;}"
                                       "QListWidget::item:hover{background:%3;}")
                            .arg(c.dialogBackground.name(QColor::HexArgb), c.textPrimary.name(QColor::HexArgb),
                                 QColor(c.accent.red(), c.accent.green(), c.accent.blue(), 40).name(QColor::HexArgb)));
    m_menu->setStyleSheet(QStringLiteral("QWidget#languageMenu{background:%1;border:1px solid %2;border-radius:8px;}")
                              .arg(c.dialogBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    int widest = 0;
    for (LanguageOption option : language_option::all()) {
        const QString text = language_option::flag(option) + QStringLiteral("  ") + language_option::nativeName(option);
        auto *item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, int(option));
        widest = std::max(widest, QFontMetrics(font()).horizontalAdvance(text));
    }
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        choose(LanguageOption(item->data(Qt::UserRole).toInt()));
    });
    layout->addWidget(list);
    m_menu->resize(widest + 80, std::min(400, 32 * 34 + 8));
    return m_menu;
}

void LanguageButton::openMenu()
{
    auto *popup = menu();
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *list = popup->findChild<QListWidget *>();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const bool current = LanguageOption(item->data(Qt::UserRole).toInt()) == m_current;
        QFont f = font();
        f.setWeight(current ? QFont::Medium : QFont::Normal);
        item->setFont(f);
        item->setForeground(current ? c.accent : c.textPrimary);
        const QString base = language_option::flag(LanguageOption(item->data(Qt::UserRole).toInt())) + QStringLiteral("  ") +
                             language_option::nativeName(LanguageOption(item->data(Qt::UserRole).toInt()));
        item->setText(current ? base + QStringLiteral("   \u2713") : base);
    }
    popup->move(mapToGlobal(QPoint(0, height() + 4)));
    popup->show();
}
