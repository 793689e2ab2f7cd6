#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the add-application dialog closes with.
struct AddApplicationResult {
    std::optional<QString> appId; // the store id; none for a research project
    QString name;
    QString bundleId;
    QString iconUrl;
    QString developer;
    QStringList countries;
    QString category;
    bool isResearch = false;
    std::optional<std::int64_t> gradientStart; // ARGB, research only
    std::optional<std::int64_t> gradientEnd;
    Json regionMetadata = Json::object();  // country -> store metadata
    Json regionAsoFields = Json::object(); // country -> field key -> text
    std::optional<QString> appVersion;
    StorePlatform platform = StorePlatform::ios;
};
Q_DECLARE_METATYPE(AddApplicationResult)

class AddApplicationForm;

// Creates a tracked application: category, store, a store app from the picker (or a name for a
// research project), countries, and the app's store metadata per country.
class AddApplicationDialog : public DialogFrame {
    Q_OBJECT
public:
    // Opens the dialog over the content area (inset by the sidebar width). Gives the new
    // application's data, or nothing when cancelled.
    static QCoro::Task<std::optional<AddApplicationResult>> show(QWidget *context, double sidebarWidth,
                                                                 QString category = QStringLiteral("myApps"));

    AddApplicationDialog(double sidebarWidth, QString category, DialogScope scope, QWidget *parent = nullptr);
    ~AddApplicationDialog() override;

    AddApplicationForm *form() const { return m_form; }

private:
    AddApplicationForm *m_form;
};
