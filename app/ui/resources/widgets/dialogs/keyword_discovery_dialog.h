#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "services/engine/rank_result.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class DiscoveryRun;
class DiscoveryView;

// Checks keyword candidates against the store for one app in one or more countries and imports
// the keywords the user picks.
class KeywordDiscoveryDialog : public DialogFrame {
    Q_OBJECT
public:
    using ImportCallback = std::function<QCoro::Task<void>(QList<DiscoveredKeyword>)>;

    struct Arguments {
        QString storeAppId;
        QString appName;
        QString iconUrl;
        QStringList countries; // scan order; never empty
        QHash<QString, QStringList> existingKeywords; // country -> tracked keywords
        ImportCallback onImport;
        std::optional<QStringList> bulkKeywords; // present: exactly these, in the first country
        double anchorX = 0;
        QHash<QString, QString> subtitles;
        QHash<QString, QString> keywordFields;
        QHash<QString, QString> longTexts;
        std::optional<QHash<QString, Json>> usFallbackFields;
        std::optional<QHash<QString, Json>> storeMetadata;
        std::optional<QSet<QString>> seedKeywords;
        StorePlatform platform = StorePlatform::ios;
    };

    // Opens the dialog (Escape closes it only when allowed) and completes when it
    // has closed. Keywords leave it only through onImport.
    static QCoro::Task<void> show(QWidget *context, Arguments arguments, bool barrierDismissible = false);

    KeywordDiscoveryDialog(Arguments arguments, DialogScope scope, QWidget *parent = nullptr);
    ~KeywordDiscoveryDialog() override;

    DiscoveryRun *run() const { return m_run; }

private:
    DiscoveryRun *m_run;
    DiscoveryView *m_view;
};
