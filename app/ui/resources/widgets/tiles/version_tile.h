#pragma once

#include "data/app_version.h"
#include "data/store_platform.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include <QAbstractAnimation>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;
class LiquidGlassDropdown;
class LiquidGlassTextField;
class VersionTileHeader;
class RegionTabBar;
class RegionTabStrip;

// One store-metadata version of an application: a collapsible card whose header names the
// version, its release date, a note and the number of regions, and whose body shows one
// region's store data (picked from a strip of region tabs) and, for own and clients'
// applications, the store texts that matter for optimisation. It keeps only view state; every
// change of data goes to the caller through a callback and the caller rebuilds it.
class VersionTile : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString versionString;
        std::optional<QString> notes;
        std::optional<QString> appDeveloper;
        Json regionMetadata = Json::object();  // region -> metadata map, in insertion order
        Json regionAsoFields = Json::object(); // region -> field key -> text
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
    QWidget *buildAsoField(const QString &fieldKey, const QString &hintKey, int maxLength, int lines);
    LiquidGlassTextField *keptField(const QString &identity);
    LiquidGlassTextField *keptAsoField(const QString &identity, const QString &prefix, const QString &stored);

    Config m_config;
    bool m_expanded;
    QString m_selected;
    VersionTileHeader *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QPointer<RegionTabBar> m_tabBar;
    int m_stripOffset = 0;
    // Editable fields by identity: a field whose identity stays survives a rebuild (and keeps
    // focus and cursor); a new identity starts a fresh field from the stored value.
    QHash<QString, QPointer<LiquidGlassTextField>> m_fields;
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
