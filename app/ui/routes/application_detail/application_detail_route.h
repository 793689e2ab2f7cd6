#pragma once

#include "data/application.h"
#include "routes/application_detail/application_detail_view_mode.h"

#include <QWidget>

#include <functional>
#include <memory>

class ApplicationDetailBloc;
class ApplicationDetailView;
class FileSaveDialog;

// The detail screen of one application, as the main window's content area shows it: owns the
// screen's state machine (created with the route, closed with it) and the page. The content area
// builds one route per shown application; showing another application builds a new route. It
// opens on the tab it is given and reports each tab the user chooses, so that the content area
// can open the next application on the tab last chosen.
class ApplicationDetailRoute : public QWidget {
    Q_OBJECT
public:
    ApplicationDetailRoute(const Application &application, std::function<void()> onChanged, bool startRefresh,
                           ApplicationDetailViewMode tab = ApplicationDetailViewMode::keywords,
                           QWidget *parent = nullptr);
    ~ApplicationDetailRoute() override;

    const Application &application() const { return m_application; }
    const std::function<void()> &onChanged() const { return m_onChanged; }
    bool startRefresh() const { return m_startRefresh; }

    ApplicationDetailBloc *bloc() const { return m_bloc; }
    ApplicationDetailView *view() const { return m_view; }

signals:
    void tabChosen(ApplicationDetailViewMode tab);

private:
    Application m_application;
    std::function<void()> m_onChanged;
    bool m_startRefresh;
    ApplicationDetailViewMode m_tab;
    std::unique_ptr<FileSaveDialog> m_saveDialog;
    ApplicationDetailBloc *m_bloc = nullptr;
    ApplicationDetailView *m_view = nullptr;
};
