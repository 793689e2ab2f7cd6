#pragma once

#include "system/theme/custom_themes.h"

#include <QLabel>

// A label of plain text (never read as rich text, shown in outside_text::forDisplay's form) at a
// pixel size and weight, in one of the theme's colour roles, which it takes again whenever the
// theme changes.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    using Role = QColor CustomThemes::*;

    explicit ThemedLabel(const QString &text = {}, int pixelSize = 13, Role role = &CustomThemes::textPrimary,
                         QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);

    void setRole(Role role);
    Role role() const { return m_role; }
    void setWeight(QFont::Weight weight);
    // QLabel::setText with the text in its display form.
    void setText(const QString &text);
    // Sets the text only when it differs, so an unchanged label causes no layout pass.
    void setTextIfChanged(const QString &text);

private:
    void applyColor();
    Role m_role;
};
