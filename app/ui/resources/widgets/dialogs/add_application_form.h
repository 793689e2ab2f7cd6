#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/tiles/version_tile.h"
#include "services/stores/store_lookup_types.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LiquidGlassDropdown;
class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class PlatformIcon;
class LiquidGlassTextField;
class QLabel;
class QuickChip;
class QVBoxLayout;
class Spinner;

// The content of the add-application dialog and its state: category, store, the picked app or
// research name, the countries, and the per-country store metadata fetched in the background.
class AddApplicationForm : public QWidget {
    Q_OBJECT
public:
    AddApplicationForm(AddApplicationDialog *dialog, double sidebarWidth, QString category);
    ~AddApplicationForm() override;

    // The ten research gradient pairs (start, end), ARGB.
    static const QList<std::pair<std::int64_t, std::int64_t>> &gradientPairs();
    // The countries a new application starts with: "us", plus the locale's country when it is a
    // store country (legacy codes mapped first).
    static QStringList defaultCountries(const QString &localeCountry);

    // Actions (what the controls do).
    void selectCategory(const QString &category);
    void changePlatform(StorePlatform platform);
    void setSelectedApp(std::optional<AppSearchResult> app); // as picking (or removing) the app
    void setCountries(const QStringList &countries);        // as the country picker's answer
    QCoro::Task<void> pickApp();
    QCoro::Task<void> pickCountries();
    void addProject();

    // State.
    QString category() const { return m_category; }
    StorePlatform platform() const { return m_platform; }
    std::optional<AppSearchResult> selectedApp() const { return m_selectedApp; }
    QStringList countries() const { return m_countries; }
    const Json &regionMetadata() const { return m_regionMetadata; }
    const Json &regionAsoFields() const { return m_regionAsoFields; }
    std::optional<QString> appVersion() const { return m_appVersion; }
    bool isSyncing() const { return m_syncing; }
    int syncDone() const { return m_syncDone; }
    int syncTotal() const { return m_syncTotal; }
    QStringList unavailableCountries() const { return m_unavailable; }
    bool canAdd() const;
    bool hasApp() const;
    QString checkingText() const;
    QString unavailableText() const;
    AddApplicationResult result(std::optional<std::pair<std::int64_t, std::int64_t>> gradient) const;

    VersionTile *versionTile() const { return m_tile; }

    // Changes of the version tile's fields.
    void setAsoField(const QString &region, const QString &key, const QString &text);
    void setDescription(const QString &region, const QString &text);
    void copyDataFrom(const QString &source, const QString &target);
    void removeRegion(const QString &region);

signals:
    void changed();

private:
    void build();
    void refresh();
    void cancelSync();
    QCoro::Task<void> syncMetadata();
    QStringList pendingCodes(const QSet<QString> &tried) const;
    bool isMyAppsOrClients() const;
    bool isOpen() const;
    VersionTile::Config tileConfig();

    QPointer<AddApplicationDialog> m_dialog;
    double m_sidebarWidth;
    QString m_category;
    StorePlatform m_platform = StorePlatform::ios;
    std::optional<AppSearchResult> m_selectedApp;
    QStringList m_countries;
    // The one place of the regions' store data and of the texts typed for them: the version tile
    // is given this very object, so it always shows what was typed.
    std::shared_ptr<VersionRegionData> m_regions = std::make_shared<VersionRegionData>();
    Json &m_regionMetadata = m_regions->metadata;
    Json &m_regionAsoFields = m_regions->asoFields;
    std::optional<QString> m_appVersion;
    bool m_syncing = false;
    int m_syncDone = 0;
    int m_syncTotal = 0;
    int m_syncGeneration = 0;
    QStringList m_unavailable;

    // Controls.
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    LiquidGlassDropdown *m_categories = nullptr;
    PlatformIcon *m_storeIcon = nullptr;
    LiquidGlassPillSelector *m_stores = nullptr;
    QWidget *m_researchCard = nullptr;
    LiquidGlassTextField *m_name = nullptr;
    QWidget *m_appCard = nullptr;
    QWidget *m_appBox = nullptr;
    QLabel *m_appName = nullptr;
    QLabel *m_appDeveloper = nullptr;
    QLabel *m_versionChip = nullptr;
    Spinner *m_appSpinner = nullptr;
    QWidget *m_removeApp = nullptr;
    QWidget *m_countryChips = nullptr;
    QWidget *m_checkingRow = nullptr;
    QLabel *m_checking = nullptr;
    QLabel *m_unavailableNote = nullptr;
    VersionTile *m_tile = nullptr;
    QLabel *m_willCreate = nullptr;
    LiquidGlassPillButton *m_add = nullptr;
};
