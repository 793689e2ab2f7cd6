#pragma once

#include "data/app_version.h"
#include "data/keyword_ranks_snapshot.h"
#include "utils/timestamp.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// What the rank chart draws for one keyword: the day-by-day best rank of the application and
// of the chosen competitors over a period, the scale, the axis days with their labels and the
// version markers. A pure function of its inputs, built again for every change of period,
// selection or history; hovering never rebuilds it.
struct RankChartModel {
    struct Line {
        QString id;       // empty for the application's own line
        quint32 color = 0;
        QList<QPointF> points; // x: ms of local midnight of the day, y: inverted rank
    };
    struct Marker {
        double x = 0;
        QString label; // "v" + version
    };

    bool empty = true;                    // no snapshot within the period
    QList<KeywordRanksSnapshot> entries;  // one per day, oldest first
    int maxY = 11;
    int yStep = 1;
    double minX = 0;
    double maxX = 0;
    QList<double> axisDays;   // x of each axis day (local midnight)
    QStringList dayLabels;    // the bottom label of each axis day ("" when thinned out)
    Line application;
    QList<Line> competitors;  // in selection order, at most five
    QList<Marker> markers;

    // The competitor palette without the accent colour, cut to five.
    static QList<quint32> competitorColors(quint32 accent);
    // The day-by-day merge of the snapshots (already cut to the period).
    static QList<KeywordRanksSnapshot> mergeDaily(const QList<KeywordRanksSnapshot> &snapshots);
    // maxY for the highest rank or position m (at least 10).
    static int maxYFor(int m);
    static int yStepFor(int maxY);
    // The left label of the value v ("" when none).
    static QString leftLabel(double v, int maxY);
    // The rank shown for a point's y.
    static int rankAt(double y, int maxY) { return int(maxY + 1 - y); }
    // x of a time: local midnight of its calendar day in its own zone.
    static double dayX(const Timestamp &time);
    // A version's release day, when readable.
    static std::optional<QDate> releaseDay(const AppVersion &version);

    // Builds the model. monthName gives the abbreviated month name of a month (1..12).
    static RankChartModel build(const QList<KeywordRanksSnapshot> &history, const QList<AppVersion> &versions,
                                int periodDays, const QStringList &selection, const Timestamp &now, quint32 accent,
                                const std::function<QString(int month)> &monthName);
};
