#pragma once
// An HTTPS server on loopback for tests, with the certificate scripts/sim-env
// made for this run (or the untrusted one). It records every request it
// answers; handlers are registered on routes() before start().

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestHttpsServer {
public:
    struct Request {
        std::string method;
        std::string host;    // the Host header
        std::string path;
        std::string target;  // path and raw query, as sent
        httplib::Headers headers;
        std::string body;
        std::string header(const std::string& name) const;
    };

    // True when scripts/sim-env prepared this process (tests skip otherwise).
    static bool available();

    explicit TestHttpsServer(bool trusted = true, int port = 443);
    ~TestHttpsServer();

    httplib::Server& routes() { return *_server; }
    void start();
    void stop();
    int port() const { return _port; }

    std::vector<Request> requests() const;
    void clearRequests();
    // Runs the Qt event loop until `count` requests arrived or the time is up.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    int _port;
    mutable std::mutex _mutex;
    std::vector<Request> _requests;
};
