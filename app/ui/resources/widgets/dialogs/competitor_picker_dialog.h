#pragma once

#include "data/store_platform.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QStringList>

#include <optional>

class LiquidGlassPillButton;
class QLabel;
class TickListView;

// Chooses which competitors the rank chart draws: the known competitors, best current position
// first, with a search over their names and at most `maximum` ticks.
class CompetitorPickerDialog : public DialogFrame {
    Q_OBJECT
public:
    // The ticked ids in the order they were ticked (close and done), or nothing (Escape).
    static QCoro::Task<std::optional<QStringList>> show(QWidget *context, QStringList competitorIds,
                                                        QStringList selectedIds, QMap<QString, int> positions,
                                                        int maximum, double anchorX,
                                                        std::optional<StorePlatform> platform);

    CompetitorPickerDialog(QStringList competitorIds, QStringList selectedIds, QMap<QString, int> positions,
                           int maximum, double anchorX, std::optional<StorePlatform> platform, DialogScope scope,
                           QWidget *parent = nullptr);

    QStringList filteredIds() const;
    QStringList selected() const { return m_selected; }
    void setSearch(const QString &text);
    void toggle(const QString &id);

private:
    QCoro::Task<void> fetchMissingCompetitors();
    QString displayName(const QString &id) const;
    void refresh();

    QStringList m_ids;
    QStringList m_selected;
    QMap<QString, int> m_positions;
    int m_maximum;
    std::optional<StorePlatform> m_platform;
    QString m_search;
    TickListView *m_list;
    QLabel *m_count;
};
