#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

class RankChartView;

// The rank history of one keyword of an application in one country, with competitors and
// version markers.
class KeywordRankChartDialog : public DialogFrame {
    Q_OBJECT
public:
    // Completes when the dialog has closed.
    static QCoro::Task<void> show(QWidget *context, QString applicationId, QString keyword, QString country,
                                  QString applicationName, double anchorX);

    KeywordRankChartDialog(QString applicationId, QString keyword, QString country, QString applicationName,
                           double anchorX, DialogScope scope, QWidget *parent = nullptr);
    ~KeywordRankChartDialog() override;

    RankChartView *view() const { return m_view; }

private:
    RankChartView *m_view;
};
