#pragma once

#include <QString>

// The three tabs of the detail screen, in display order.
enum class ApplicationDetailViewMode { keywords, statistics, versions };
QString applicationDetailViewModeName(ApplicationDetailViewMode mode); // "ApplicationDetailViewMode.keywords"
