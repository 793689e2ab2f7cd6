#pragma once

#include "resources/widgets/tiles/region_tab_strip.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class LiquidGlassDropdown;

// The row above a region's store data: the region tabs in a strip that scrolls sideways, the
// round plus button, a busy spinner and the copy-from drop-down. The version tile and the
// add-version dialog show their regions with it.
class RegionTabBar : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QStringList codes;
        QString selected;
        bool removable = false; // every tab gets a close icon
        bool loading = false;   // a spinner after the strip
        std::function<void(const QString &region)> onSelect;
        std::function<void(const QString &region)> onRemove;
        std::function<void()> onAdd;                         // present: the plus button
        std::function<void(const QString &from)> onCopyFrom; // present with two regions or more: the drop-down
    };

    explicit RegionTabBar(QWidget *parent = nullptr);
    // Rebuilds the row when what it shows changed; the strip keeps its scroll offset.
    void setConfig(Config config);
    const Config &config() const { return m_config; }

    RegionTabStrip *strip() const { return m_strip; }
    QWidget *plusButton() const { return m_plus; }
    LiquidGlassDropdown *copyFrom() const;
    QWidget *spinner() const { return m_spinner; }
    // After regions were added: the strip glides to its end once it is laid out.
    void scrollToEnd();

private:
    void rebuild();

    Config m_config;
    bool m_built = false;
    QPointer<RegionTabStrip> m_strip;
    QPointer<QWidget> m_plus;
    QPointer<LiquidGlassDropdown> m_copy;
    QPointer<QWidget> m_spinner;
};
