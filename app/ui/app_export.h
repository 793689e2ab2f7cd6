/*
 * Symbols are exported while the library itself is built and imported elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(TALLYFOX_APP_LIBRARY)
#define TALLYFOX_APP_EXPORT Q_DECL_EXPORT
#else
#define TALLYFOX_APP_EXPORT Q_DECL_IMPORT
#endif
