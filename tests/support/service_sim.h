#pragma once
// The local service simulator (tools/service_sim) as a child process of a
// test, with its control interface: the record of received requests and the
// modes of each host group. Needs scripts/sim-env (port 443, certificates).

#include <nlohmann/json.hpp>

#include <QProcess>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class ServiceSim {
public:
    static constexpr int kControlPort = 8090;
    using Record = nlohmann::json;

    // Starts the simulator on `address`:443 and waits until its control port
    // (always on 127.0.0.1) answers; throws otherwise.
    explicit ServiceSim(const std::string& address = "127.0.0.1");
    ~ServiceSim();

    // Every request received after the record numbered `since`.
    nlohmann::json requests(std::int64_t since = 0) const;
    void clearRequests();
    // Runs the Qt event loop until a received request matches; null when the
    // time is up (generous: on a loaded machine the program's first requests
    // come late; a check that nothing comes names its own short time).
    Record waitForRequest(const std::function<bool(const Record&)>& match,
                          std::chrono::milliseconds timeout = std::chrono::seconds(45)) const;

    // group: web, api, download, log, signin, cdn, community, outside or all;
    // state: online, offline, slow, failing; extra: e.g. "&delay_ms=9000" or "&failure=not-json".
    void setMode(const std::string& group, const std::string& state, const std::string& extra = "");
    void setSignInAccount(std::int64_t userId);
    nlohmann::json trackInfo() const;
    void setTrackInfo(const nlohmann::json& value);

    static std::string binaryPath();

private:
    nlohmann::json call(const std::string& method, const std::string& path, const std::string& body = "") const;
    QProcess _process;
};
