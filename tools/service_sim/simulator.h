#pragma once
// Everything outside the program, on one HTTPS port: requests are told apart
// by their Host header and served by the part of the maker's network that the
// name belongs to. A second, plain-HTTP loopback port lets tests read what
// was received and change how a group of hosts behaves.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim_catalog.h"
#include "sim_log.h"

namespace sim {

class Simulator {
public:
    // The host groups a mode applies to.
    static const std::vector<std::string>& groups();

    explicit Simulator(const nlohmann::ordered_json& provisioning);

    void serve(httplib::Server& https);
    void control(httplib::Server& control);
    std::vector<std::string> hosts() const;
    // True when the host's group is in the "untrusted" mode: the TLS handshake
    // then shows a certificate from a CA the program does not know.
    bool presentsUntrustedCertificate(const std::string& hostName) const;

private:
    struct Host {
        std::string group;   // "web", "api", "download", "log", "signin", "cdn", "community", "outside"
        std::string detail;  // web: region key; signin: provider key
    };
    struct Mode {
        std::string state = "online";  // online, offline, slow, failing, untrusted
        int delayMs = 10000;
        std::string failure = "http500";  // http500, not-json
    };
    struct Call {
        const httplib::Request& req;
        httplib::Response& res;
        std::int64_t seq;
        const Host& host;
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    bool applyMode(const Mode& mode, const Call& call);
    void allowWebOrigin(const Call& call);

    void web(const Call& call);
    void api(const Call& call);
    void download(const Call& call);
    void logService(const Call& call);
    void signIn(const Call& call);
    void cdn(const Call& call);
    void infoPage(const Call& call, const std::string& title, const std::string& text);

    void installationReport(const Call& call);
    std::string apiHostFor(const std::string& webRegion) const;
    bool isWebOrigin(const std::string& url) const;

    nlohmann::ordered_json _provisioning;
    std::map<std::string, Host> _hosts;
    std::map<std::string, std::string> _providerPaths;  // provider key -> sign-in endpoint path
    Catalog _catalog;
    RequestLog _log;

    mutable std::mutex _mutex;
    std::map<std::string, Mode> _modes;
    // The id of the home page's field that takes the focus once loaded; empty: none.
    std::string _focusField;
    std::int64_t _signInAccount = 1001;
    nlohmann::ordered_json _trackInfo;
};

}  // namespace sim
