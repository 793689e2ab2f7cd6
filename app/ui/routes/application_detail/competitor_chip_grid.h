#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <memory>

class CompetitorAppServerService;
class LiveService;

// Competitor apps as chips in rows of three: a dot in the colour of the chip's place among the
// selected ids, the icon and the name, and a cross unless the id is fixed. A click toggles a
// selectable chip; the cross always toggles. Names and icons come from the shared competitor
// cache; ids it does not know are asked for in one bulk request and show "..." meanwhile.
class CompetitorChipGrid : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QStringList ids;
        QStringList selectedIds; // in the order they were selected
        int maxSelected = 6;
        std::function<void(const QString &)> onToggle;
        QList<QColor> palette;
        QSet<QString> fixedIds;
    };

    // Where names and icons come from: the competitor cache and the backend's bulk records.
    struct Source {
        std::function<std::optional<Json>(const QString &id)> cached;
        std::function<void(const QString &id, Json record)> store;
        std::function<QCoro::Task<QList<Json>>(QStringList ids)> bulk;
    };

    // live and competitors: the registry's when not given.
    explicit CompetitorChipGrid(QWidget *parent = nullptr, std::shared_ptr<LiveService> live = {},
                                std::shared_ptr<CompetitorAppServerService> competitors = {});
    CompetitorChipGrid(Source source, QWidget *parent);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }

    int rowCount() const { return int((m_in.ids.size() + 2) / 3); }
    bool isSelectable(const QString &id) const;
    QColor dotColor(const QString &id) const;
    QString nameOf(const QString &id) const;
    QRect chipRect(int index) const;
    QRect crossRect(int index) const;
    int fetchCount() const { return m_fetches; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void fetchMissing();
    std::optional<Json> cached(const QString &id) const;

    Source m_source;
    Inputs m_in;
    int m_fetches = 0;
};
