#pragma once

#include "data/app_version.h"
#include "data/store_platform.h"
#include "resources/widgets/tiles/region_tab_bar.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class VersionTileHeader;
class RegionCard;
class RegionTabStrip;

// The store data and texts of a version's regions: the metadata (region -> map of metadata key
// to value, in insertion order) and the ASO texts (region -> field key -> text). A form that
// gathers a version holds one and hands the same object to the tile or card that shows it, whose
// edit callbacks write into it: whatever tab, fold or rebuild follows, what was typed is shown,
// since there is no second copy to fall behind.
struct VersionRegionData {
    Json metadata = Json::object();
    Json asoFields = Json::object();

    static std::shared_ptr<VersionRegionData> make(Json metadata, Json asoFields = Json::object())
    {
        return std::make_shared<VersionRegionData>(VersionRegionData{std::move(metadata), std::move(asoFields)});
    }
};

// One store-metadata version of an application: a collapsible card whose header names the
// version, its release date, a note and the number of regions, and whose body shows one
// region's store data (picked from a strip of region tabs, on a RegionCard) and, for own and
// clients' applications, the store texts that matter for optimisation. It keeps only view state;
// every change of data goes to the caller through a callback, which records it in the regions'
// data the tile reads, and the caller rebuilds it when more than a text changed.
class VersionTile : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString versionString;
        std::optional<QString> notes;
        std::optional<QString> appDeveloper;
        // The regions' metadata and ASO texts; an editing caller shares its own.
        std::shared_ptr<VersionRegionData> regions = std::make_shared<VersionRegionData>();
        QStringList regionOrder;
        bool showAsoFields = false;
        bool initiallyExpanded = false;
        std::function<void(const QString &region, const QString &field, const QString &text)> onAsoFieldChanged;
        std::function<void(const QString &region, const QString &text)> onDescriptionChanged;
        std::function<void()> onAddRegion;
        std::function<void(const QString &region)> onRemoveRegion;
        std::function<void(const QString &from, const QString &to)> onCopyFrom;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
        std::function<void()> onExport;
        bool isLoading = false;
        StorePlatform platform = StorePlatform::ios;
    };

    explicit VersionTile(Config config, QWidget *parent = nullptr);
    // A read-only, collapsed tile of a stored version with the versions tab's menu actions.
    static VersionTile *fromVersion(const AppVersion &version, std::function<void()> onDelete,
                                    std::function<void()> onEdit, std::function<void()> onExport,
                                    StorePlatform platform, const QStringList &regionOrder, bool showAsoFields,
                                    QWidget *parent = nullptr);

    // The caller rebuilds the tile with new data; view state is kept where it still applies.
    void setConfig(Config config);
    const Config &config() const { return m_config; }

    bool isExpanded() const { return m_expanded; }
    QString selectedRegion() const { return m_selected; }
    QStringList regionCodes() const;
    VersionTileHeader *header() const { return m_header; }
    RegionTabStrip *tabStrip() const;
    RegionTabBar *tabBar() const { return m_tabBar; }
    QWidget *body() const { return m_body; }
    RegionCard *regionCard() const { return m_card; }

    void toggleExpanded();
    void selectRegion(const QString &region);
    // Asks for confirmation and removes the region through the callback.
    QCoro::Task<void> removeRegion(QString region);
    QCoro::Task<void> showMoreMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initRegionTab();
    void rebuildBody();
    QWidget *buildTopRow(const QStringList &codes);

    Config m_config;
    bool m_expanded;
    QString m_selected;
    VersionTileHeader *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QPointer<RegionTabBar> m_tabBar;
    int m_stripOffset = 0;
    RegionCard *m_card;
};

// A region's label: its flag, a blank and its short name.
QString regionLabel(const QString &code);
// Asks over the window of `context` before a region leaves a version ("dialog_remove_region");
// true only when the user confirmed.
QCoro::Task<bool> confirmRegionRemoval(QWidget *context, QString region);
