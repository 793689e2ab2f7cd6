/*
 * Builds the detail screen in order of dependence: save dialog, state machine, page, then the
 * event that starts loading. The dialog comes first because the services and the page both take a
 * raw pointer to it.
 */
#include "routes/application_detail/application_detail_route.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "resources/widgets/dialogs/file_dialogs.h"

#include <QVBoxLayout>

ApplicationDetailRoute::ApplicationDetailRoute(const Application &application, std::function<void()> onChanged,
                                               bool startRefresh, ApplicationDetailViewMode tab, QWidget *parent)
    : QWidget(parent), m_application(application), m_onChanged(std::move(onChanged)), m_startRefresh(startRefresh),
      m_tab(tab)
{
    setObjectName(QStringLiteral("ApplicationDetailRoute"));
    m_saveDialog = std::make_unique<WindowFileSaveDialog>(this);
    m_bloc = new ApplicationDetailBloc(m_application, m_onChanged,
                                       ApplicationDetailServices::fromRegistry(m_saveDialog.get()), m_tab, this);
    // Any state change arrives here, so the tab is compared with the last one reported. It is
    // stored before the signal, so a nested change does not report it twice.
    connect(m_bloc, &BlocBase::stateChanged, this, [this] {
        if (m_bloc->viewMode() == m_tab) return;
        m_tab = m_bloc->viewMode();
        emit tabChosen(m_tab);
    });
    m_view = new ApplicationDetailView(m_bloc, this);
    m_view->setSaveDialog(m_saveDialog.get());
    m_view->setDialogs(DetailDialogs::working());
    m_view->refresh();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Sent last, with the page and the connection in place.
    m_bloc->add(InitialApplicationDetailEvent{m_application.id(), m_startRefresh});
}

// Closes the state machine while the save dialog still exists; members are freed after this body.
ApplicationDetailRoute::~ApplicationDetailRoute()
{
    if (m_bloc) m_bloc->closeBloc();
}
