#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "data/competitor_app.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <memory>

// Competitor apps as chips in rows of three: a dot in the colour of the chip's place among the
// selected ids, the icon and the name, and a cross unless the id is fixed. A click toggles a
// selectable chip; the cross always toggles. Names and icons come from the shared competitor
// cache; the ids it has no name for are filled in one request and show "..." meanwhile.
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

    // Where names and icons come from: the competitor cache and its fill
    // (LiveService::fillCompetitorNames, which gives the number of ids it asked for).
    struct Source {
        std::function<std::optional<CompetitorApp>(const QString &id)> cached;
        std::function<QCoro::Task<int>(QStringList ids)> fill;
    };

    // Unset lookups: every chip shows its id's "..." and nothing is fetched.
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
    std::optional<CompetitorApp> cached(const QString &id) const;

    Source m_source;
    Inputs m_in;
    int m_fetches = 0;
};
