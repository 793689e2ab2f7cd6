#pragma once

#include "system/theme/theme_data.h"

#include <QObject>

// The theme the screens draw with right now. The root puts the theme cubit's state here;
// widgets read it while painting and repaint on changed().
class CurrentTheme : public QObject {
    Q_OBJECT
public:
    static CurrentTheme &instance();

    const ThemeData &data() const { return m_data; }
    const CustomThemes &colors() const { return m_data.colors; }
    bool isDark() const { return m_data.isDark(); }

    void set(const ThemeData &data);

signals:
    void changed();

private:
    CurrentTheme();
    ThemeData m_data;
};
