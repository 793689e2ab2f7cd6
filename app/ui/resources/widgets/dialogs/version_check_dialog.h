#pragma once

#include "data/application.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/tiles/version_check_tile.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>

// The applications of a version check and their statuses, for the dialog's grid.
class VersionCheckModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit VersionCheckModel(QList<Application> applications, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<Application> &applications() const { return m_applications; }
    VersionCheckStatus status(int row) const;
    std::optional<QString> foundVersion(int row) const;
    void setStatus(int row, VersionCheckStatus status, std::optional<QString> version = std::nullopt);
    int doneCount() const;
    int foundCount() const;

private:
    QList<Application> m_applications;
    QList<VersionCheckStatus> m_statuses;
    QList<std::optional<QString>> m_versions;
};

// The dialog's tiles (VersionCheckTile, one per application) in two columns when there is room
// for two, else one; a status change reaches its tile alone, and nothing is laid out again.
class VersionTileGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VersionTileGrid(VersionCheckModel *model, QWidget *parent = nullptr);
    int columnCount() const;
    // Where a row's tile is, in the viewport's coordinates.
    QRect tileRect(int row) const;
    VersionCheckTile *tile(int row) const { return m_tiles.value(row); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void place();

    VersionCheckModel *m_model;
    QList<VersionCheckTile *> m_tiles;
};

// Walks every application that has a store id, one after the other with a pause between two, and
// records a new automatic version where the store's version text differs from the newest stored.
class VersionCheckDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<std::optional<QString>>(Application)> newerVersion;
        std::function<QCoro::Task<void>(Application)> createVersion; // note "Auto-detected update"
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        // The registry's version service and the time source.
        static Hooks fromServices();
    };
    static constexpr double kAnchor = 220;
    static constexpr std::chrono::milliseconds kGap{4000};

    // Opens the dialog over the window; Escape closes it.
    static QCoro::Task<void> show(QWidget *context, QList<Application> applications);

    VersionCheckDialog(QList<Application> applications, Hooks hooks, DialogScope scope, QWidget *parent = nullptr);

    VersionCheckModel *model() const { return m_model; }
    bool checkRunning() const { return m_running; }
    bool checkStarted() const { return m_started; }
    QString progressText() const;
    VersionTileGrid *grid() const { return m_grid; }

private:
    QCoro::Task<void> run();
    void refreshHeader();

    DialogScope m_scope;
    Hooks m_hooks;
    VersionCheckModel *m_model;
    bool m_running = false;
    bool m_started = false;
    QLabel *m_progress;
    VersionTileGrid *m_grid;
};
