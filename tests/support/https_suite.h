#pragma once
// One HTTPS server on the .test names for a whole suite of engine tests: the
// suite's SetUpTestSuite gives it its routes through startServer. Each test
// skips outside scripts/sim-env and starts with no requests recorded; derived
// SetUps return early when IsSkipped(). A suite that needs its own config.ini
// builds on HttpsSuiteOf<ConfigFixture>.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/https_server.h"

template <class Base = testing::Test>
class HttpsSuiteOf : public Base {
protected:
    static void startServer(const std::function<void(httplib::Server& routes)>& addRoutes) {
        if (!TestHttpsServer::available()) return;
        server = std::make_unique<TestHttpsServer>();
        addRoutes(server->routes());
        server->start();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        Base::SetUp();
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env (LUMORA_SIM_CERT is unset)";
        server->clearRequests();
    }

    static inline std::unique_ptr<TestHttpsServer> server;
};

using HttpsSuite = HttpsSuiteOf<>;
