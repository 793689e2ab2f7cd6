#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "data/store_listing.h"
#include "resources/widgets/dialogs/add_version_dialog.h"
#include "resources/widgets/tiles/region_card.h"
#include "resources/widgets/tiles/version_tile.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class LiquidGlassPillButton;
class LiquidGlassTextField;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class RegionTabBar;
class Spinner;

// The content of the add-version dialog: the version text, the regions as tabs with each
// region's store listing and ASO texts, and the store lookups that fill them.
class AddVersionForm : public QWidget {
    Q_OBJECT
public:
    AddVersionForm(AddVersionDialog *dialog, Application application, std::optional<AppVersion> latestVersion,
                   bool manual, std::optional<AppVersion> editedVersion);

    // The 12 keys a stored region's metadata holds, in order.
    static const QList<const char *> &storedKeys();
    // A region's metadata re-packed to the stored keys.
    static Json repack(const Json &metadata);
    // An ISO date-time as DD.MM.YYYY; any other text unchanged.
    static QString formatReleaseDate(const QString &text);

    // Actions.
    void setVersionText(const QString &text);
    void selectRegion(const QString &region);
    void setRegions(const QStringList &regions); // the country picker's answer
    QCoro::Task<void> addRegions();
    QCoro::Task<void> removeRegion(QString region);
    void removeRegionConfirmed(const QString &region);
    void setName(const QString &text);
    void setReleaseDate(const QString &text);
    void setDescription(const QString &text);
    void setAsoField(const QString &key, const QString &text);
    void copyAsoFrom(const QString &source, const QString &target);
    QCoro::Task<void> submit();

    // Store lookups.
    QCoro::Task<void> syncFromItunes();
    QCoro::Task<void> syncNewCountries(QStringList countries);

    // State.
    QString versionText() const;
    QStringList regions() const { return m_regions; }
    QString currentRegion() const { return m_current; }
    RegionTabBar *tabBar() const { return m_tabBar; }
    const Json &regionMetadata() const { return m_regionMetadata; }
    const Json &regionAsoFields() const { return m_regionAsoFields; }
    std::optional<QString> developer() const { return m_developer; }
    std::optional<QString> primaryGenre() const { return m_primaryGenre; }
    bool isSyncing() const { return m_runningLookups > 0; }
    bool isSubmitting() const { return m_submitting; }
    bool canAdd() const;
    bool isManual() const { return m_manual; }
    AddVersionResult result() const;
    // The regions whose store version differs from the version text, as "flag name (version)".
    QStringList outdatedRegions() const;

signals:
    void changed();
    // The opening lookup found regions with another store version (texts as shown).
    void outdatedRegionsFound(QString message);

private:
    // Writes a text the user typed into the current region's listing and remembers it as typed.
    void setTyped(StoreListing::Field field, const QString &text);
    void build();
    void refresh();
    void rebuildRegion();
    bool isOpen() const;
    bool isMyAppsOrClients() const;
    void checkOutdatedRegions();
    void beginLookup();
    void endLookup();
    void storeListing(const QString &country, Json listing);

    QPointer<AddVersionDialog> m_dialog;
    Application m_application;
    std::optional<AppVersion> m_latest;
    std::optional<AppVersion> m_edited;
    bool m_manual;
    QStringList m_regions;
    QString m_current;
    // The one place of the regions' store data and of the texts typed for them, shared with the
    // region card that shows and edits them.
    std::shared_ptr<VersionRegionData> m_regionData = std::make_shared<VersionRegionData>();
    Json &m_regionMetadata = m_regionData->metadata;
    Json &m_regionAsoFields = m_regionData->asoFields;
    // Per region, the metadata keys the user typed (name, release date, description).
    QHash<QString, QSet<QString>> m_typed;
    std::optional<QString> m_developer;
    std::optional<QString> m_primaryGenre;
    QString m_name;
    QString m_releaseDate;
    int m_runningLookups = 0; // syncing while above 0
    bool m_submitting = false;

    LiquidGlassTextField *m_version = nullptr;
    RegionTabBar *m_tabBar = nullptr;
    QWidget *m_regionCard = nullptr;
    RegionCard *m_card = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_missingHint = nullptr; // what the manual form still needs before it can add
    LiquidGlassPillButton *m_submit = nullptr;
};
