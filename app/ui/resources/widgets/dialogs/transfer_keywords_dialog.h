#pragma once

#include "data/application.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class TransferKeywordsView;

// Copies tracked keywords of an application from one of its countries to another.
class TransferKeywordsDialog : public DialogFrame {
    Q_OBJECT
public:
    // The keywords to add in the target country, or nothing when closed otherwise.
    static QCoro::Task<std::optional<QStringList>> show(QWidget *context, Application application,
                                                        QString targetCountry, double anchorX);

    TransferKeywordsDialog(Application application, QString targetCountry, double anchorX, DialogScope scope,
                           QWidget *parent = nullptr);
    ~TransferKeywordsDialog() override;

    TransferKeywordsView *view() const { return m_view; }

private:
    TransferKeywordsView *m_view;
};
