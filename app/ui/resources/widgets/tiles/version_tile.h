#pragma once

#include "data/app_version.h"
#include "data/store_platform.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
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

#include <QAbstractAnimation>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;
class LiquidGlassDropdown;
class VersionTileHeader;
class RegionCard;
class RegionTabBar;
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

// One region's store data and texts, as the version tile and the add-version dialog show them:
// in the manual add-version form first the name and release-date fields; the metadata grid (or,
// where the caller asks, a spinner or "dialog_no_metadata" while the region has none); the
// description, editable or in a read-only box; and, for own and clients' applications, the ASO
// fields of the store. Texts are read from the regions' data at every rebuild, and edits go to
// the caller's callbacks, which record them there. An editable field whose region and key stay
// survives a rebuild with its focus and cursor; when the data changed under it (a copy from
// another region) it takes the new text.
class RegionCard : public QWidget {
    Q_OBJECT
public:
    using TextChanged = std::function<void(const QString &region, const QString &text)>;
    struct Config {
        std::shared_ptr<VersionRegionData> regions;
        QString region;
        version_tile::MetadataRules rules;
        // The manual add-version form's fields for the name and the release date, first.
        bool nameAndDateFields = false;
        TextChanged onNameChanged;
        TextChanged onReleaseDateChanged;
        // A region without metadata says so: a spinner while `loading`, else the notice.
        bool tellsMissingMetadata = false;
        bool loading = false;
        // Present: the description is an editable field (shown without metadata too when
        // `descriptionAlways`); absent: a read-only box when the region has a description.
        TextChanged onDescriptionChanged;
        bool descriptionAlways = false;
        bool showAsoFields = false;
        StorePlatform platform = StorePlatform::ios;
        // Present: the ASO texts are editable fields; absent: read-only boxes.
        std::function<void(const QString &region, const QString &field, const QString &text)> onAsoFieldChanged;
    };

    explicit RegionCard(QWidget *parent = nullptr);
    void setConfig(Config config);
    const Config &config() const { return m_config; }

private:
    const Json &metadataOf() const;
    QString asoTextOf(const QString &field) const;
    LiquidGlassTextField *keptOrNewField(const QString &name, const QString &stored, LiquidGlassTextField::Config field);
    void addCaption(const QString &text);

    Config m_config;
    QVBoxLayout *m_layout;
    // Editable fields by object name ("manualName", "description-us", "aso-asoSubtitle", ...).
    QHash<QString, QPointer<LiquidGlassTextField>> m_fields;
    QHash<QString, QPointer<LiquidGlassTextField>> m_used;
};

// The tile's header: version badge, release line and note, region count, chevron and the more
// button. A click beside the more button flips the tile.
class VersionTileHeader : public QWidget {
    Q_OBJECT
public:
    explicit VersionTileHeader(VersionTile *tile);
    QRect moreButtonRect() const;
    bool hasMoreButton() const;
    // The "more" button (shown with an export, edit or delete action); the menu opens under it.
    QWidget *moreButton() const { return m_more; }
    // Shows or hides the more button as the tile's actions say, at its place.
    void syncMoreButton();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    VersionTile *m_tile;
    QWidget *m_more;
};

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

// A read-only store description: the text in a field-coloured box, at most 80 high, scrolling
// when longer.
class DescriptionBox : public QScrollArea {
public:
    explicit DescriptionBox(const QString &text, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    QSize minimumSizeHint() const override { return QSize(100, 24); }

private:
    QLabel *m_label;
};

// The strip of region tabs: a capsule with the tabs in a row that scrolls sideways, arrows at
// the ends while there is more to see.
class RegionTabStrip : public QWidget {
    Q_OBJECT
public:
    RegionTabStrip(const QStringList &codes, const QString &selected, bool removable,
                   std::function<void(const QString &)> onTap, std::function<void(const QString &)> onRemove,
                   QWidget *parent = nullptr);

    bool canScrollLeft() const { return m_canLeft; }
    bool canScrollRight() const { return m_canRight; }
    int offset() const;
    void setOffset(int offset);
    void scrollTabs(int distance);
    // Glides to the offset over the given time, eased out.
    void animateTo(int offset, int durationMs, bool keepGoingToEnd = false);
    // Glides to the end, also when the end moves while the tabs are still being laid out.
    void glideToEnd(int durationMs);
    int maximumOffset() const;
    QList<QWidget *> tabs() const { return m_tabs; }
    QWidget *leftArrow() const { return m_left; }
    QWidget *rightArrow() const { return m_right; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollArrows();

    QScrollArea *m_scroll;
    QWidget *m_left;
    QWidget *m_right;
    QList<QWidget *> m_tabs;
    bool m_canLeft = false;
    bool m_canRight = false;
    int m_wanted = -1;  // an offset asked for before the range allowed it
    int m_toEndMs = 0;  // gliding to the end, over this time
    QPointer<QAbstractAnimation> m_animation;
};

// One tab of the strip: the region label, and a close icon when the region can be removed.
class RegionTab : public QWidget {
    Q_OBJECT
public:
    RegionTab(const QString &regionCode, bool selected, bool removable, std::function<void()> onTap,
              std::function<void()> onRemove, QWidget *parent = nullptr);
    QString regionCode() const { return m_code; }
    bool isSelected() const { return m_selected; }
    bool isRemovable() const { return m_removable; }
    QRect closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_code;
    bool m_selected;
    bool m_removable;
    std::function<void()> m_onTap;
    std::function<void()> m_onRemove;
    bool m_hovered = false;
    bool m_closeHovered = false;
};

// A region's label: its flag, a blank and its short name.
QString regionLabel(const QString &code);
// Asks over the window of `context` before a region leaves a version ("dialog_remove_region");
// true only when the user confirmed.
QCoro::Task<bool> confirmRegionRemoval(QWidget *context, QString region);
