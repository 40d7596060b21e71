#pragma once
// A fresh program home plus an HTTPS server on the .test names; skips outside
// scripts/sim-env. Derived SetUps return early when IsSkipped().

#include <functional>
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

    // Config started and the server up, answering the log service's endpoint:
    // each body is kept in `bodies`, then `answer` (none: an empty 200) replies.
    void startWithLogService(std::function<void(httplib::Response& res)> answer = nullptr) {
        init();
        server->routes().Post("/logstores/lumora-log/track",
                              [this, answer](const httplib::Request& req, httplib::Response& res) {
                                  bodies.add(req.body);
                                  if (answer) answer(res);
                                  res.set_content("", "text/plain");
                              });
        server->start();
    }

    std::unique_ptr<TestHttpsServer> server;
    ReceivedBodies bodies;
};
