#include "routes/application_detail/application_detail_view.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/application_detail_versions_view.h"
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "routes/application_detail/detail_confirmation.h"
#include "routes/application_detail/version_text_export.h"
#include "services/export/export_service.h"
#include "services/export/file_save_dialog.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QFile>
#include <QStackedWidget>
#include <QVBoxLayout>

ApplicationDetailView::ApplicationDetailView(ApplicationDetailBloc *bloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_confirm(askDetailConfirmation)
{
    setObjectName(QStringLiteral("ApplicationDetailView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new ApplicationDetailHeader(this);
    m_tabs = new QStackedWidget(this);
    m_keywords = new ApplicationDetailKeywordsView(this);
    m_statistics = new ApplicationDetailStatisticsView(this);
    m_versions = new ApplicationDetailVersionsView(this);
    m_tabs->addWidget(m_keywords);
    m_tabs->addWidget(m_statistics);
    m_tabs->addWidget(m_versions);
    col->addWidget(m_header);
    col->addWidget(m_tabs, 1);
    connect(m_bloc, &BlocBase::stateChanged, this, &ApplicationDetailView::onState);
    refresh();
}

ApplicationDetailView::~ApplicationDetailView()
{
    // A loading dialog never outlives the page that opened it.
    LoadingDialog::close(m_loading);
}

double ApplicationDetailView::horizontalOffset() const
{
    if (!window()) return 0;
    const QPoint topLeft = mapTo(window(), QPoint(0, 0));
    if (layoutDirection() == Qt::RightToLeft) return window()->width() - topLeft.x() - width();
    return topLeft.x();
}

QString ApplicationDetailView::exportedToText(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return translate(QStringLiteral("exported_to")).replace(QStringLiteral("{filename}"), name);
}

void ApplicationDetailView::onState()
{
    if (!m_bloc) return;
    const ApplicationDetailState state = m_bloc->state();
    if (state.kind == ApplicationDetailState::workerUpdated) return;
    refresh();
    handleOneShot(state);
}

void ApplicationDetailView::handleOneShot(const ApplicationDetailState &state)
{
    ToastService toasts;
    switch (state.kind) {
    case ApplicationDetailState::loading:
        LoadingDialog::close(m_loading);
        m_loading = LoadingDialog::show(this);
        break;
    case ApplicationDetailState::finishLoading:
        LoadingDialog::close(m_loading);
        m_loading = nullptr;
        break;
    case ApplicationDetailState::exportSuccess:
        toasts.showSuccess(exportedToText(state.path), this);
        break;
    case ApplicationDetailState::projectDeleted:
        emit leaveRequested();
        break;
    case ApplicationDetailState::checkForUpdateResult:
        if (!state.version) toasts.show(this, translate(QStringLiteral("toast_no_new_version")));
        else toasts.showSuccess(translate(QStringLiteral("toast_found_version")) + QStringLiteral(" v") + *state.version, this);
        break;
    case ApplicationDetailState::error:
        toasts.showError(translate(state.message), this);
        break;
    default:
        break;
    }
}

void ApplicationDetailView::refresh()
{
    if (!m_bloc) return;
    m_header->refresh(this);
    showTab();
}

void ApplicationDetailView::showTab()
{
    switch (m_bloc->viewMode()) {
    case ApplicationDetailViewMode::keywords:
        m_keywords->refresh(this);
        m_tabs->setCurrentWidget(m_keywords);
        break;
    case ApplicationDetailViewMode::statistics:
        m_statistics->refresh(this);
        m_tabs->setCurrentWidget(m_statistics);
        break;
    case ApplicationDetailViewMode::versions:
        m_versions->refresh(this);
        m_tabs->setCurrentWidget(m_versions);
        break;
    }
}

void ApplicationDetailView::setSearchQuery(const QString &query)
{
    m_searchQuery = query;
    if (m_bloc && m_bloc->viewMode() == ApplicationDetailViewMode::keywords) m_keywords->refresh(this);
}

void ApplicationDetailView::selectKeywords() { m_keywords->enterSelectionMode(); }

// --- Dialogs --------------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailView::openBulkAddDialog()
{
    QPointer<ApplicationDetailView> self(this);
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!bloc) co_return;
    const QStringList existing = bloc->keywordsIn(bloc->lookupCountry());
    const std::optional<BulkDialogResult> result = co_await BulkAddKeywordsDialog::show(this, existing, horizontalOffset());
    if (!self || !bloc || !result || result->keywords.isEmpty()) co_return;
    if (!result->scan) bloc->add(BulkAddKeywordsApplicationDetailEvent{result->keywords});
}

QCoro::Task<void> ApplicationDetailView::openImportCsvDialog()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.importCsv || !m_bloc) co_return;
    const std::optional<QStringList> keywords =
        co_await m_dialogs.importCsv(this, m_bloc->application(), m_bloc->workingCountry(), horizontalOffset());
    if (!self || !m_bloc || !keywords || keywords->isEmpty()) co_return;
    m_bloc->add(BulkAddKeywordsApplicationDetailEvent{*keywords});
}

QCoro::Task<void> ApplicationDetailView::openTransferKeywordsDialog()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.transferKeywords || !m_bloc) co_return;
    const std::optional<QStringList> keywords =
        co_await m_dialogs.transferKeywords(this, m_bloc->application(), m_bloc->workingCountry(), horizontalOffset());
    if (!self || !m_bloc || !keywords || keywords->isEmpty()) co_return;
    m_bloc->add(BulkAddKeywordsApplicationDetailEvent{*keywords});
}

QCoro::Task<void> ApplicationDetailView::openMoveApplicationDialog()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.moveApplication || !m_bloc) co_return;
    const Application app = m_bloc->application();
    const std::optional<QString> category = co_await m_dialogs.moveApplication(this, app.category());
    if (!self || !m_bloc || !category || *category == app.category()) co_return;
    const auto &services = m_bloc->services();
    if (!services.canEdit || !services.canEdit()) co_return;
    services.applications->updateCategory(app, *category);
    spawnDetached(services.live->loadApplications());
}

QCoro::Task<void> ApplicationDetailView::openCountryPicker()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.countryPicker || !m_bloc) co_return;
    const std::optional<QStringList> chosen = co_await m_dialogs.countryPicker(this, m_bloc->application().countries());
    if (!self || !m_bloc || !chosen || chosen->isEmpty()) co_return;
    m_bloc->add(UpdateCountriesApplicationDetailEvent{*chosen});
}

void ApplicationDetailView::openKeywordChart(const QString &keyword)
{
    if (m_dialogs.keywordChart && m_bloc)
        m_dialogs.keywordChart(this, m_bloc->application(), keyword, m_bloc->workingCountry(), horizontalOffset());
}

void ApplicationDetailView::showAllCompetitors(const QString &keyword, const QList<CompetitorMini> &competitors,
                                               double offset)
{
    if (m_dialogs.competitorList) m_dialogs.competitorList(this, keyword, competitors, {}, offset);
}

// --- Confirmations ----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailView::confirmRemoveKeyword(QString keyword, QString country)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keyword")),
        translate(QStringLiteral("dialog_confirm_remove_keyword_message")).replace(QStringLiteral("{keyword}"), keyword),
        translate(QStringLiteral("remove")));
    if (yes && bloc) bloc->add(RemoveKeywordApplicationDetailEvent{keyword, country.isEmpty() ? std::nullopt : std::optional(country)});
}

QCoro::Task<void> ApplicationDetailView::confirmRemoveKeywordFromAll(QString keyword)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keyword_all_regions")),
        translate(QStringLiteral("dialog_confirm_remove_keyword_all_regions_message")).replace(QStringLiteral("{keyword}"), keyword),
        translate(QStringLiteral("remove")));
    if (yes && bloc) bloc->add(RemoveKeywordFromAllApplicationDetailEvent{keyword});
}

QCoro::Task<void> ApplicationDetailView::confirmBulkRemove(QSet<QString> keywords, QSet<QString> rowIds)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keywords")),
        translate(QStringLiteral("dialog_confirm_remove_keywords_message"))
            .replace(QStringLiteral("{count}"), QString::number(keywords.size())),
        translate(QStringLiteral("remove")));
    if (yes && bloc) bloc->add(RemoveBulkKeywordsApplicationDetailEvent{keywords, rowIds});
}

QCoro::Task<void> ApplicationDetailView::confirmBulkRemoveFromAll(QSet<QString> keywords)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keywords_all_regions")),
        translate(QStringLiteral("dialog_confirm_remove_keywords_all_regions_message"))
            .replace(QStringLiteral("{count}"), QString::number(keywords.size())),
        translate(QStringLiteral("remove")));
    if (yes && bloc) bloc->add(RemoveBulkKeywordsFromAllApplicationDetailEvent{keywords});
}

QCoro::Task<void> ApplicationDetailView::confirmDeleteApplication()
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!bloc) co_return;
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_delete_project")),
        translate(QStringLiteral("dialog_confirm_delete_project_message"))
            .replace(QStringLiteral("{name}"), bloc->application().appName()),
        translate(QStringLiteral("delete")));
    if (yes && bloc) bloc->add(DeleteProjectApplicationDetailEvent{});
}

QCoro::Task<void> ApplicationDetailView::confirmDeleteVersion(AppVersion version)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("settings_delete_version")),
        translate(QStringLiteral("dialog_confirm_delete_version_message"))
            .replace(QStringLiteral("{version}"), version.versionString()),
        translate(QStringLiteral("delete")));
    if (yes && bloc) bloc->add(DeleteVersionApplicationDetailEvent{version.id()});
}

// --- Version report -----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailView::exportVersionTxt(Application application, AppVersion version)
{
    QPointer<ApplicationDetailView> self(this);
    FileSaveDialog *dialog = m_saveDialog;
    if (!dialog) co_return;
    const QString report = VersionTextExport::buildReport(application, version);
    QStringList extensions;
    extensions << QStringLiteral("txt");
    const QString suggested = VersionTextExport::suggestedFileName(application, version);
    const std::optional<QString> chosen =
        co_await dialog->chooseSavePath(QStringLiteral("Export Version Info"), suggested, extensions);
    if (!chosen || !self) co_return;
    const QString path = VersionTextExport::withTxtSuffix(*chosen);
    QFile file(path);
    ToastService toasts;
    // The user hears whether the file was written, either way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report.toUtf8()) < 0 || !file.flush()) {
        toasts.showError(translate(QStringLiteral("export_failed")), this);
        co_return;
    }
    file.close();
    toasts.showSuccess(exportedToText(path), this);
}
