/*
 * Builds a style sheet from the current theme and puts it on the two scroll bars of an area. The
 * colour is written into the sheet as text, so the sheet is built again on each theme change.
 */
#include "resources/widgets/shared/thin_scroll_bars.h"

#include "system/theme/current_theme.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

QString thinScrollBars()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // The one argument fills both places marked %1, the vertical and the horizontal handle.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
                          "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
                          "QScrollBar::handle:horizontal { background: %1; border-radius: 2px; min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(c.borderStrong.name());
}

void useThinScrollBars(QAbstractScrollArea *area)
{
    auto apply = [area] {
        const QString sheet = thinScrollBars();
        // Set on each bar and not on the area, where a sheet would also cascade to the content.
        area->verticalScrollBar()->setStyleSheet(sheet);
        area->horizontalScrollBar()->setStyleSheet(sheet);
    };
    apply();
    // With the area as context the connection ends when the area is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(&CurrentTheme::instance(), &CurrentTheme::changed, area, apply);
}
