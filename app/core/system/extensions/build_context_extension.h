#pragma once

#include <QString>
#include <Qt>

// Lookups every screen and dialog uses, through the active localisation.
QString translate(const QString &key);
QString formatCount(qint64 value);
// Right to left for Arabic and Hebrew.
Qt::LayoutDirection currentLayoutDirection();
