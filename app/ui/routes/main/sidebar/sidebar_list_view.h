#pragma once

#include "routes/main/sidebar/sidebar_list_model.h"
#include "routes/main/sidebar/sidebar_menu.h"
#include "routes/main/sidebar/sidebar_rows.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <optional>

class MainBloc;
class QLabel;
class QVariantAnimation;

// The lower part of the sidebar: the active team's applications by category and folder, with
// drag and drop, row menus and the store links. Reads MainBloc at every sync and sends it events.
class SidebarListView : public QListView {
    Q_OBJECT
public:
    // Dialog openers the main window provides.
    struct Openers {
        std::function<void(const QString &category, const std::optional<QString> &folderId)> addApplication;
        std::function<void(const QString &category)> createFolder;
        std::function<void(const Folder &folder)> renameFolder;
    };
    // What the list reads from the rest of the application; the registry's by default.
    struct Environment {
        std::function<bool()> canEdit;
        std::function<bool()> canDelete;
        std::function<bool()> refreshBusy;
        std::function<void(const Application &)> startRefresh;
        std::function<void(const QUrl &)> openUrl;
        std::function<void(const QString &)> showSuccess;
        static Environment fromServices();
    };

    explicit SidebarListView(MainBloc *bloc, QWidget *parent = nullptr);
    ~SidebarListView() override;

    void setOpeners(Openers openers) { m_openers = std::move(openers); }
    void setEnvironment(Environment environment) { m_env = std::move(environment); }
    void setMenuPresenter(SidebarMenuPresenter presenter) { m_menus = std::move(presenter); }
    // How long a press is held before it drags.
    int dragDelayMs = 100;

    // Rebuilds the rows from the state machine (deferred while a drag runs).
    void sync();
    SidebarListModel *listModel() const { return m_model; }
    // The on-screen box of the row with the key (viewport coordinates); empty when not shown.
    QRect rowRect(const QString &key) const;
    bool isDragging() const { return m_drag.active; }

    // The store page of an application: https on the store's own host only, else invalid.
    static QUrl storeLink(const Application &application);

    // What the delegate paints for the drop under the pointer.
    struct DropHover {
        QString key;
        enum Position { none, before, after, inside } position = none;
        bool accepted = false;
    };
    const DropHover &dropHover() const { return m_hover; }
    QString hoveredKey() const { return m_hoveredKey; }
    // Whether the category header with the key shows its ellipsis button: while the pointer is
    // over it, and only with the editing right.
    bool showsCategoryButton(const QString &key) const;
    // How far the drop lines of a row are open (0 closed .. 1 open), above and below its tile;
    // an end zone's line is `below`. They open and close over `lineAnimationMs`.
    struct LineOpen {
        double above = 0;
        double below = 0;
        bool operator==(const LineOpen &) const = default;
    };
    LineOpen lineOpen(const QString &key) const { return m_lines.value(key); }
    int lineAnimationMs = 100;
    // The row's tile without its drop lines (viewport coordinates); empty when not shown.
    QRect tileRect(const QString &key) const;
    // The tooltip at a point of the row: its name when cut short, the store of its platform mark.
    QString toolTipAt(const SidebarRow &row, const QPoint &viewportPos) const;
    // The row the keyboard is on (an application or a folder row): Up and Down move it, Return,
    // Enter or Space act as a click, the menu key or Shift+F10 opens its menu.
    QString keyboardKey() const { return m_keyboardKey; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void setKeyboardKey(const QString &key);
    void openMenuOf(const SidebarRow &row, const QPoint &globalPos);
    void startDrag();
    void moveDrag(const QPoint &viewportPos);
    void endDrag(bool drop);
    // The drop target is the row under the pointer; before or after is decided by where the
    // dragged image's top-left corner stands on the target's tile.
    DropHover hoverAt(const QPoint &viewportPos, const QPoint &imageTopLeft) const;
    void openLines(const DropHover &hover);
    void applyLines(double progress);
    void click(const SidebarRow &row, const QPoint &viewportPos);
    QCoro::Task<void> showApplicationMenu(SidebarRow row, QPoint globalPos);
    QCoro::Task<void> showMoveMenu(SidebarRow row, QPoint globalPos);
    QCoro::Task<void> showFolderMenu(SidebarRow row, QPoint globalPos);
    QCoro::Task<void> showCategoryMenu(SidebarRow row, QPoint globalPos);
    QList<Folder> foldersOf(const QString &category) const;
    QPixmap dragImage(const SidebarRow &row) const;

    QPointer<MainBloc> m_bloc;
    SidebarListModel *m_model;
    Openers m_openers;
    Environment m_env;
    SidebarMenuPresenter m_menus;
    QTimer m_pressTimer;
    struct Drag {
        bool pressed = false;
        bool active = false;
        QString key;
        Application application;
        QPoint pressPos;  // viewport coordinates
        QPoint grabOffset; // from the row's top-left corner
    } m_drag;
    DropHover m_hover;
    QString m_hoveredKey;
    QPointer<QLabel> m_dragLabel;
    bool m_syncPending = false;
    QString m_keyboardKey;
    QHash<QString, LineOpen> m_lines;
    QHash<QString, LineOpen> m_linesFrom;
    QHash<QString, LineOpen> m_linesTo;
    QVariantAnimation *m_lineAnimation = nullptr;
};
