#pragma once

#include <QWidget>

#include <functional>

class ApplicationDetailEmptyState;
class ApplicationDetailView;
class EmptyStateCard;
class KeywordTable;
class QStackedWidget;
class SkeletonKeywordTable;

// The keywords tab: a placeholder table while the data loads (or a retry after a failed load),
// the empty state, or the keyword table; a CSV file dropped on it adds its keywords for a user
// who may edit.
class ApplicationDetailKeywordsView : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationDetailKeywordsView(QWidget *parent = nullptr);

    void refresh(ApplicationDetailView *page);
    void enterSelectionMode();

    enum class Content { skeleton, failed, empty, table };
    Content content() const { return m_content; }
    KeywordTable *table() const { return m_table; }
    ApplicationDetailEmptyState *emptyState() const { return m_empty; }
    SkeletonKeywordTable *skeleton() const { return m_skeleton; }
    // The empty-state cards shown now (title keys, in order).
    QStringList emptyCardKeys() const;
    QList<EmptyStateCard *> emptyCards() const;
    bool acceptsCsvDrop() const { return acceptDrops(); }

    // The path of the first dropped file when it is a ".csv" file (exact lower case), else empty.
    static QString csvPathOf(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void offerEmptyState(ApplicationDetailView *page);
    void showSkeleton(bool relevanceColumn);

    ApplicationDetailView *m_page = nullptr;
    QStackedWidget *m_stack = nullptr;
    SkeletonKeywordTable *m_skeleton = nullptr;
    QWidget *m_failed = nullptr;
    ApplicationDetailEmptyState *m_empty = nullptr;
    KeywordTable *m_table = nullptr;
    Content m_content = Content::skeleton;
};
