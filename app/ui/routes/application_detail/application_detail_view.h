#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "data/competitor_app.h"
#include "data/store_platform.h"
#include "routes/application_detail/application_detail_view_mode.h"
#include "resources/widgets/dialogs/add_version_dialog.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/dialogs/loading_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ApplicationDetailBloc;
class ApplicationDetailHeader;
class ApplicationDetailKeywordsView;
class ApplicationDetailStatisticsView;
class ApplicationDetailVersionsView;
class FileSaveDialog;
class QStackedWidget;
struct ApplicationDetailState;

// The working dialogs the page opens. Each is empty until a dialog is handed in; the page then
// leaves out what would open it. The route hands in the real ones (`working()`).
struct DetailDialogs {
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, const Application &, QString country, double offset)> importCsv;
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, const Application &, QString country, double offset)> transferKeywords;
    std::function<void(QWidget *, const Application &, QString keyword, QString country, double offset)> keywordChart;
    std::function<void(QWidget *, const QString &keyword, const QList<CompetitorApp> &, std::function<void(QString)> onTap, double offset, StorePlatform)> competitorList;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString category)> moveApplication;
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, QStringList selected)> countryPicker;
    // The keywords of one competitor (id, name, icon address); picked keywords go to `onImport`.
    std::function<void(QWidget *, const Application &, QString competitorId, QString name, QString iconUrl,
                       std::optional<QString> country, QStringList tracked,
                       std::function<QCoro::Task<void>(QStringList)> onImport)> competitorKeywords;
    // Adds (no edited version) or edits a version; `manual` chooses the dialog's mode.
    std::function<QCoro::Task<std::optional<AddVersionResult>>(QWidget *, const Application &, std::optional<AppVersion> latest,
                                                               bool manual, std::optional<AppVersion> edited)> addVersion;

    // Keyword discovery; completes when the dialog has opened.
    std::function<void(QWidget *, KeywordDiscoveryDialog::Arguments)> discovery;

    static DetailDialogs working();
};

// The confirmation the page asks before a removal or a deletion; true means confirmed.
using DetailConfirm = ConfirmationQuestion;

// The page of the detail screen: the header over the current tab (keywords, statistics or
// versions). Turns the state machine's one-shot states into the loading dialog, toasts and the
// leaving of a deleted application, and owns every confirmation and dialog the screen opens.
class ApplicationDetailView : public QWidget {
    Q_OBJECT
public:
    ApplicationDetailView(ApplicationDetailBloc *bloc, QWidget *parent = nullptr);
    ~ApplicationDetailView() override;

    ApplicationDetailBloc *bloc() const { return m_bloc; }
    ApplicationDetailHeader *header() const { return m_header; }
    ApplicationDetailKeywordsView *keywordsView() const { return m_keywords; }
    ApplicationDetailStatisticsView *statisticsView() const { return m_statistics; }
    ApplicationDetailVersionsView *versionsView() const { return m_versions; }
    const QString &searchQuery() const { return m_searchQuery; }
    bool loadingDialogOpen() const { return bool(m_loading); }

    void setDialogs(DetailDialogs dialogs) { m_dialogs = std::move(dialogs); }
    const DetailDialogs &dialogs() const { return m_dialogs; }
    void setConfirm(DetailConfirm confirm) { m_confirm = std::move(confirm); }
    void setSaveDialog(FileSaveDialog *dialog) { m_saveDialog = dialog; }

    // Repaints every part from the state machine.
    void refresh();

    // The page's operations (the header and tabs call them). `anchor` is the leading edge of
    // the control that opened the dialog (horizontalOffsetOf); the dialog stands beside it.
    QCoro::Task<void> openBulkAddDialog();
    QCoro::Task<void> openImportCsvDialog(double anchor);
    QCoro::Task<void> openTransferKeywordsDialog(double anchor);
    QCoro::Task<void> openMoveApplicationDialog();
    QCoro::Task<void> openCountryPicker();
    void openKeywordChart(const QString &keyword, double anchor);
    QCoro::Task<void> showCompetitorKeywords(QString competitorId);
    QCoro::Task<void> showAddVersionDialog(bool manual);
    QCoro::Task<void> showEditVersionDialog(AppVersion version);
    QCoro::Task<void> checkAndShowVersionDialog();
    // Keyword discovery for the selected country or every country; the advanced one also tries
    // every keyword the application tracks in any country. The state machine gathers its inputs.
    void openDiscovery(bool advanced, double anchor);
    void showAllCompetitors(const QString &keyword, const QList<CompetitorApp> &competitors, double offset);
    QCoro::Task<void> confirmRemoveKeyword(QString keyword, QString country);
    QCoro::Task<void> confirmRemoveKeywordFromAll(QString keyword);
    QCoro::Task<void> confirmBulkRemove(QSet<QString> keywords, QSet<QString> rowIds);
    QCoro::Task<void> confirmBulkRemoveFromAll(QSet<QString> keywords);
    QCoro::Task<void> confirmDeleteApplication();
    QCoro::Task<void> confirmDeleteVersion(AppVersion version);
    QCoro::Task<void> exportVersionTxt(Application application, AppVersion version);
    void selectKeywords();
    void setSearchQuery(const QString &query);

    // The text of the toast for a finished export ("exported_to" with the file name).
    static QString exportedToText(const QString &path);

private:
    void onState();
    void handleOneShot(const ApplicationDetailState &state);
    void showDiscovery(const ApplicationDetailState &state);
    void showTab();

    QPointer<ApplicationDetailBloc> m_bloc;
    ApplicationDetailHeader *m_header = nullptr;
    QStackedWidget *m_tabs = nullptr;
    ApplicationDetailKeywordsView *m_keywords = nullptr;
    ApplicationDetailStatisticsView *m_statistics = nullptr;
    ApplicationDetailVersionsView *m_versions = nullptr;
    QString m_searchQuery;
    std::optional<ApplicationDetailViewMode> m_shownTab;
    LoadingDialog::Handle m_loading;
    double m_discoveryAnchor = 0; // the leading edge of the control that asked for the discovery
    DetailDialogs m_dialogs;
    DetailConfirm m_confirm;
    FileSaveDialog *m_saveDialog = nullptr;
};
