#pragma once
// A fresh program home plus an HTTPS server on the .test names; skips outside
// scripts/sim-env. Derived SetUps return early when IsSkipped().

#include <memory>

#include "support/config_fixture.h"
#include "support/https_server.h"
#include "support/received_bodies.h"

class HttpsConfigFixture : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env for HTTPS on .test names";
        server = std::make_unique<TestHttpsServer>();
    }

    std::unique_ptr<TestHttpsServer> server;
    ReceivedBodies bodies;
};
