#pragma once

#include "utils/timestamp.h"

#include <QString>

// The day of a time as "dd.MM.yyyy" in the time's own zone (the stores' release dates).
QString dayMonthYear(const Timestamp &time);
