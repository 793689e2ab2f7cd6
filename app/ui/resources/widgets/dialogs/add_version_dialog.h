#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

// What the add-version dialog closes with.
struct AddVersionResult {
    std::optional<QString> id; // the edited version; none when adding
    QString versionString;     // trimmed
    std::optional<QString> appDeveloper;
    std::optional<QString> appPrimaryGenre;
    Json regionMetadata = Json::object();  // country -> the 12 stored metadata keys
    Json regionAsoFields = Json::object(); // country -> field key -> text ("myApps" and "clients" only)
    QStringList countries;
    QString source; // "manual" or "automatic"
};
Q_DECLARE_METATYPE(AddVersionResult)

class AddVersionForm;

// Records or edits one store-metadata version of an application, per country, filled from the
// stores when adding.
class AddVersionDialog : public DialogFrame {
    Q_OBJECT
public:
    static QCoro::Task<std::optional<AddVersionResult>> show(QWidget *context, Application application,
                                                             std::optional<AppVersion> latestVersion, double anchorX,
                                                             bool manual,
                                                             std::optional<AppVersion> editedVersion = std::nullopt);

    AddVersionDialog(Application application, std::optional<AppVersion> latestVersion, double anchorX, bool manual,
                     std::optional<AppVersion> editedVersion, DialogScope scope, QWidget *parent = nullptr);
    ~AddVersionDialog() override;

    AddVersionForm *form() const { return m_form; }

private:
    AddVersionForm *m_form;
};
