/*
 * Presents a plain label as a small caption. The font is set once in the constructor, while the
 * colour goes through the palette and is taken again on each theme change.
 */
#include "resources/widgets/shared/settings/settings_section_title.h"

#include "system/theme/current_theme.h"

SettingsSectionTitle::SettingsSectionTitle(const QString &title, QWidget *parent) : QLabel(title, parent)
{
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    setFont(f);
    setContentsMargins(4, 0, 4, 6);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &SettingsSectionTitle::applyColors);
    applyColors();
}

void SettingsSectionTitle::applyColors()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, CurrentTheme::instance().colors().textSecondary);
    setPalette(pal);
}
