#pragma once

#include "data/competitor_app.h"
#include "data/store_platform.h"
#include "resources/widgets/tables/keyword_table/keyword_row_delegate.h"
#include "resources/widgets/tables/keyword_table/keyword_table_model.h"
#include "resources/widgets/tables/keyword_table/keyword_table_state.h"
#include "resources/widgets/shared/overlay_host.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OverlayLayer;
class QScrollArea;
class KeywordTableHeader;
class KeywordTableFooter;
class KeywordRowsView;

// The keyword table of the detail screen: a header that sorts and selects all, the rows (a list
// view painting only the rows in view), and a footer with the counts. Its inputs come from the
// detail state machine on every repaint; it keeps only view state (sort, selection). Below 900 px
// it keeps 900 px and scrolls sideways.
class KeywordTable : public QWidget {
    Q_OBJECT
public:
    struct Inputs : KeywordTableState::Inputs {
        QSet<QString> waitingKeywords;
        QSet<QString> fetchingKeywords;
        QSet<QString> failedKeywords;
        bool showCountryColumn = false;
        std::optional<QString> selectedCountry;
        bool multiRegion = false;
        bool showRelevanceColumn = false;
        bool canEdit = true;
        StorePlatform platform = StorePlatform::ios;
    };

    // Absent callbacks withdraw what uses them (no retry, no removal entries).
    struct Callbacks {
        std::function<void(const QString &)> onCompetitorTap;
        std::function<void(const QString &keyword, const QString &country)> onRemove;
        std::function<void(const QString &)> onRemoveFromAll;
        std::function<void(const QString &)> onRefreshKeyword;
        std::function<void(const QString &)> onShowStats;
        std::function<void(const QString &)> onTogglePin;
        std::function<void(const QString &, const QString &)> onTogglePinForCountry;
        std::function<void(const QString &, const QString &, int)> onRelevanceChanged;
        std::function<void(const QSet<QString> &keywords, const QSet<QString> &rowIds)> onBulkRemove;
        std::function<void(const QSet<QString> &)> onBulkRemoveFromAll;
        std::function<void(const QSet<QString> &, bool)> onBulkPin;
        // The "more" button: the row's keyword, its competitors and the table's leading offset.
        std::function<void(const QString &, const QList<CompetitorApp> &, double)> onShowAllCompetitors;
    };

    // The context menu for a plan at a window position; gives the chosen value. Replaceable.
    struct MenuRequest {
        KeywordContextMenuPlan plan;
        bool multiRegion = false;
        std::optional<QString> region;
        bool canRemove = false;
        bool showStats = false;
        QPoint windowPosition;
    };
    using ContextMenu = std::function<QCoro::Task<std::optional<QString>>(QWidget *, MenuRequest)>;
    // The relevance editor under a cell (window coordinates); reports every new value. Gives the
    // layer it opened (or none), which the table closes when it is hidden or goes.
    using RelevanceEditor =
        std::function<OverlayLayer *(QWidget *, int value, QRect cell, std::function<void(int)> report)>;

    explicit KeywordTable(QWidget *parent = nullptr);
    ~KeywordTable() override;

    void setInputs(Inputs inputs, Callbacks callbacks);
    void setContextMenu(ContextMenu menu) { m_contextMenu = std::move(menu); }
    const Callbacks &callbacks() const { return m_callbacks; }
    void setRelevanceEditor(RelevanceEditor editor) { m_relevanceEditor = std::move(editor); }

    const KeywordTableState &state() const { return m_state; }
    QListView *rowsView() const;
    QWidget *header() const;
    QWidget *footer() const;
    KeywordTableModel *model() const { return m_model; }
    bool scrollsSideways() const;

    // Turns selection mode on (the header's select action).
    void enterSelectionMode();
    // Back to the look of a new table: no sort column, no selection, selection mode off (the tab
    // was left).
    void resetView();
    // The relevance editor opened from this table, while it is open.
    OverlayLayer *openRelevanceEditor() const { return m_relevanceLayer; }

    // Interaction entry points of the header and rows.
    void sortBy(int sortId);
    void tapSelectAll();
    void rowClicked(int visibleIndex, QPoint posInRow, bool doubleClick);
    void rowSecondaryClicked(int visibleIndex, QPoint windowPosition);

    // What a point of a row answers to: an editable relevance cell, a competitor icon, the
    // competitors' "more" button, a failed rank's retry, or nothing.
    enum class Spot { none, relevance, competitor, moreCompetitors, retry };
    Spot spotAt(int visibleIndex, QPoint posInRow) const;
    // The tooltip of a point of a row: of a competitor icon, the "more" button, a failed rank's
    // retry or a status badge; empty elsewhere.
    QString tooltipAt(int visibleIndex, QPoint posInRow) const;

    // The columns in the rows' coordinates, and in the header's.
    QList<KeywordColumnSpan> columnSpans() const;
    QList<KeywordColumnSpan> headerSpans() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class KeywordRowsView;
    friend class KeywordTableHeader;
    void applyColumns();
    void refreshChrome();
    void closeRelevanceEditor();
    QCoro::Task<void> openMenu(int visibleIndex, QPoint windowPosition);

    KeywordTableState m_state;
    KeywordRowLook m_look;
    Inputs m_inputs;
    Callbacks m_callbacks;
    ContextMenu m_contextMenu;
    RelevanceEditor m_relevanceEditor;
    QPointer<OverlayLayer> m_relevanceLayer;
    KeywordTableModel *m_model = nullptr;
    KeywordRowDelegate *m_delegate = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    KeywordTableHeader *m_header = nullptr;
    KeywordRowsView *m_rows = nullptr;
    KeywordTableFooter *m_footer = nullptr;
};
