#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>

class PreferenceStore;
class QMenu;

// The host's one main window; the application library fills its centre. It carries the menu
// bar the bridges complete at the end of launch, keeps its geometry in the preferences and
// decides what closing it means.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{960, 600};
    static constexpr QSize kFirstLaunchSize{1280, 700};

    explicit MainWindow(PreferenceStore *preferences = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Restores the saved geometry, or else centres the first-launch size on the screen's
    // available area; later moves and resizes are saved.
    void placeInitially();
    void saveGeometryNow();

    // While this answers true, closing the window hides it and the program keeps running.
    void setCloseHides(std::function<bool()> rule) { m_closeHides = std::move(rule); }
    // Set on every way of quitting, so that closing the window no longer hides it.
    void setQuitting(bool quitting) { m_quitting = quitting; }

    QMenu *appMenu() const { return m_appMenu; }
    // The bar's menu with this object name ("editMenu", "viewMenu", "helpMenu"...), or null.
    QMenu *menuNamed(const QString &objectName) const;

signals:
    // The window closed for good and the program should end.
    void closedToQuit();
    // The app menu's Quit item.
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    void scheduleSave();

    PreferenceStore *m_preferences;
    QMenu *m_appMenu = nullptr;
    QTimer m_saveTimer;
    std::function<bool()> m_closeHides;
    bool m_quitting = false;
    bool m_placed = false;
};
