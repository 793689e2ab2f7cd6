#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

class CompetitorKeywordsView;

// The keywords in which one competitor ranks, as the application's own checks saw it; the user
// imports the ones not tracked yet, or starts a discovery on the competitor.
class CompetitorKeywordsDialog : public DialogFrame {
    Q_OBJECT
public:
    using ImportCallback = std::function<QCoro::Task<void>(QStringList)>;

    // Completes when the dialog has closed.
    static QCoro::Task<void> show(QWidget *context, QString competitorAppId, QString competitorName,
                                  QString competitorIconUrl, QString applicationId, std::optional<QString> country,
                                  QStringList trackedKeywords, ImportCallback onImport, StorePlatform platform);

    CompetitorKeywordsDialog(QString competitorAppId, QString competitorName, QString competitorIconUrl,
                             QString applicationId, std::optional<QString> country, QStringList trackedKeywords,
                             ImportCallback onImport, StorePlatform platform, DialogScope scope,
                             QWidget *parent = nullptr);
    ~CompetitorKeywordsDialog() override;

    CompetitorKeywordsView *view() const { return m_view; }

private:
    CompetitorKeywordsView *m_view;
};
