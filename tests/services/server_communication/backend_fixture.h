#pragma once

#include "support/backend_fakes.h"
#include "support/scripted_http_server.h"

#include <QString>

// The set-up of the backend client tests: a scripted backend and the fake session the requests
// go out with. Test classes call setUp() from init() and tearDown() from cleanup().
class BackendFixture {
protected:
    testkit::ScriptedHttpServer *server = nullptr;
    testkit::FakeAuthTokenProvider auth;

    void setUp(const QString &token, const QString &teamId)
    {
        server = new testkit::ScriptedHttpServer;
        auth = testkit::FakeAuthTokenProvider();
        auth.token = token;
        auth.teamId = teamId;
    }
    void tearDown()
    {
        delete server;
        server = nullptr;
    }
};
