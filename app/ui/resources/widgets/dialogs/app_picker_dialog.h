#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "services/stores/store_lookup_types.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AppPickerSearch;

// Finds the store app behind a new tracked application by name, App Store id, bundle id or
// Google Play package name.
class AppPickerDialog : public DialogFrame {
    Q_OBJECT
public:
    // The hit the user confirms, or nothing when closed. `country` is used by Google Play only.
    static QCoro::Task<std::optional<AppSearchResult>> show(QWidget *context, QString country, StorePlatform platform,
                                                            double anchorX);

    AppPickerDialog(QString country, StorePlatform platform, double anchorX, DialogScope scope,
                    QWidget *parent = nullptr);
    ~AppPickerDialog() override;

    AppPickerSearch *search() const { return m_search; }

private:
    // Closes with the selected hit, as the done button does; nothing while none is selected.
    void confirm();

    AppPickerSearch *m_search;
};

Q_DECLARE_METATYPE(AppSearchResult)
