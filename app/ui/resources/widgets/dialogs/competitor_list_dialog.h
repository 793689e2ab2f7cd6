#pragma once

#include "data/competitor_app.h"
#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class CompetitorListView;

// Every app the last rank check found for one keyword, numbered in store order; a click closes
// the dialog and hands the app's store id to the caller.
class CompetitorListDialog : public DialogFrame {
    Q_OBJECT
public:
    // Completes when the dialog has closed (after onCompetitorTap for a clicked row).
    static QCoro::Task<void> show(QWidget *context, QString keyword, QList<CompetitorApp> competitors,
                                  std::function<void(QString)> onCompetitorTap, double anchorX,
                                  std::optional<StorePlatform> platform);

    CompetitorListDialog(QString keyword, QList<CompetitorApp> competitors,
                         std::function<void(QString)> onCompetitorTap, double anchorX,
                         std::optional<StorePlatform> platform, DialogScope scope, QWidget *parent = nullptr);
    ~CompetitorListDialog() override;

    CompetitorListView *view() const { return m_view; }

private:
    CompetitorListView *m_view;
};
