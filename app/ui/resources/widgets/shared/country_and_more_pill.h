#pragma once

#include "data/filter_state.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PillSegment;

// Which more-menu actions the caller offers (a callback is given).
struct MoreMenuActions {
    bool refresh = false;
    bool discover = false;
    bool advancedDiscover = false;
    bool addKeywords = false;
    bool transferKeywords = false;
    bool importCsv = false;
    bool exportCsv = false;
    bool exportHistory = false;
    bool moveApplication = false;
    bool deleteApplication = false;
    bool selectKeywords = false;
};

// The more menu's entries for the offered actions, whether a refresh runs and the user's edit
// right. Values: "refresh", "discovery", "advanced_discovery", "add", "transfer", "import_csv",
// "select", "move", "export", "history", "delete".
QList<ThemedMenuEntry> moreMenuEntries(const MoreMenuActions &actions, bool busy, bool canEdit);
// The country menu: "_all" first, then one entry per country code; the selection is checked.
QList<ThemedMenuEntry> countryMenuEntries(const std::optional<QString> &selected, const QStringList &countries);
// The period menu: "24h", "7d", "28d"; the current one is checked.
QList<ThemedMenuEntry> periodMenuEntries(const std::optional<QString> &period);

// The compact pill at the end of the detail header: the period (when offered), the country
// filter, the keyword filter and the more menu, separated by thin lines. It holds no data: the
// caller passes the values and one callback per action, and rebuilds it with new values.
class CountryAndMorePill : public QWidget {
    Q_OBJECT
public:
    struct Config {
        std::optional<QString> selectedCountry;
        QStringList countries;
        std::function<void(const std::optional<QString> &)> onCountryChanged;
        std::function<void()> onRefresh;
        std::function<void()> onDiscover;
        std::function<void()> onAdvancedDiscover;
        std::function<void()> onAddKeywords;
        std::function<void()> onTransferKeywords;
        std::function<void()> onImportCsv;
        std::function<void()> onExportCsv;
        std::function<void()> onExportHistory;
        std::function<void()> onMoveApplication;
        std::function<void()> onDeleteApplication;
        std::function<void()> onSelectKeywords;
        FilterState filterState;
        std::function<void(const FilterState &)> onFilterChanged;
        std::optional<QString> period;
        std::function<void(const QString &)> onPeriodChanged;
    };

    explicit CountryAndMorePill(Config config, QWidget *parent = nullptr);

    void setConfig(Config config);
    const Config &config() const { return m_config; }

    PillSegment *periodButton() const { return m_period; }
    PillSegment *countryButton() const { return m_country; }
    PillSegment *filterButton() const { return m_filter; }
    PillSegment *moreButton() const { return m_more; }
    // The filter icon's colour now (orange while the filter is active).
    QColor filterIconColor() const;
    MoreMenuActions moreActions() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QCoro::Task<void> openPeriodMenu();
    QCoro::Task<void> openCountryMenu();
    QCoro::Task<void> openMoreMenu();
    void openFilter();
    void runMoreAction(const QString &value);

    Config m_config;
    PillSegment *m_period;
    PillSegment *m_country;
    PillSegment *m_filter;
    PillSegment *m_more;
    QWidget *m_periodSeparator;
};

// One segment of the pill: its content painted by the pill, a hover fill, the click cursor.
class PillSegment : public QWidget {
    Q_OBJECT
public:
    enum class Rounding { none, leading, trailing };
    PillSegment(std::function<void(QPainter &, const QRect &)> paintContent, std::function<int()> contentWidth,
                std::function<void()> onTap, Rounding rounding, QWidget *parent = nullptr);

    void setRounding(Rounding rounding) { m_rounding = rounding; update(); }
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void(QPainter &, const QRect &)> m_paint;
    std::function<int()> m_width;
    std::function<void()> m_onTap;
    Rounding m_rounding;
    bool m_hover = false;
};
