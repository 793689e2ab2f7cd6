#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class ImportCsvView;

// Loads keywords from a CSV file (dropped or picked) and lets the user choose which to add to
// an application in one country.
class ImportCsvDialog : public DialogFrame {
    Q_OBJECT
public:
    // The chosen keywords, or nothing when closed otherwise.
    static QCoro::Task<std::optional<QStringList>> show(QWidget *context, QString applicationId, QString country,
                                                        double anchorX);

    ImportCsvDialog(QString applicationId, QString country, double anchorX, DialogScope scope,
                    QWidget *parent = nullptr);
    ~ImportCsvDialog() override;

    ImportCsvView *view() const { return m_view; }

private:
    ImportCsvView *m_view;
};
