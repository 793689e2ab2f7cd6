#pragma once

#include "app_export.h"

class AppRouter;
class QWidget;

// The application's route table: "/splash", "/main", "/login", "/register" and "/verify-email",
// each with a fresh state machine per visit.
class TALLYFOX_APP_EXPORT RouteGenerator {
public:
    // The router with the five routes and the initial location "/splash".
    static AppRouter *createRouter(QWidget *parent = nullptr);
};
