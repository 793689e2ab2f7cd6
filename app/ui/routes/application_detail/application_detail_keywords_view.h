#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QWidget>

#include <functional>

class ApplicationDetailView;
class KeywordTable;
class QStackedWidget;
class QLabel;
class LiquidGlassPillButton;

// One way to get keywords on the empty keywords tab: icon tile, title, description and a button;
// without an action it is shown disabled.
class EmptyStateCard : public QWidget {
    Q_OBJECT
public:
    EmptyStateCard(KitIcon icon, QString title, QString description, QString buttonLabel,
                   std::function<void()> onTap, QWidget *parent = nullptr);
    bool isEnabledCard() const { return bool(m_onTap); }
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    KitIcon m_icon;
    std::function<void()> m_onTap;
    bool m_hover = false;
    LiquidGlassPillButton *m_button = nullptr;
};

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
    QWidget *emptyState() const { return m_empty; }
    // The empty-state cards shown now (title keys, in order).
    QStringList emptyCardKeys() const { return m_cardKeys; }
    QList<EmptyStateCard *> emptyCards() const;
    bool acceptsCsvDrop() const { return acceptDrops(); }

    // The path of the first dropped file when it is a ".csv" file (exact lower case), else empty.
    static QString csvPathOf(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuildEmptyState(ApplicationDetailView *page);

    ApplicationDetailView *m_page = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_cards = nullptr;
    KeywordTable *m_table = nullptr;
    Content m_content = Content::skeleton;
    QStringList m_cardKeys;
    QString m_cardsSignature;
};
