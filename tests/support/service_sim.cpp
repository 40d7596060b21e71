/*
 * Runs the simulator as a child process and talks to it over HTTP on its control port. The
 * constructor returns only once that port answers, so the other methods can send requests straight
 * away. They all go through call, which opens a new client each time and turns a transport error
 * or any status but 200 into an exception. waitForRequest is built on requests and polls it with a
 * moving start number.
 */
#include "support/service_sim.h"

#include <httplib.h>

#include <stdexcept>

#include "support/event_loop.h"
#include "support/test_env.h"

std::string ServiceSim::binaryPath() { return LUMORA_BINARY_DIR "/lumora_service_sim"; }

ServiceSim::ServiceSim(const std::string& address) {
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QString::fromStdString(binaryPath()),
                   {QStringLiteral("--address"), QString::fromStdString(address), QStringLiteral("--control-port"),
                    QString::number(kControlPort), TestEnv::provisioningPath()});
    if (!_process.waitForStarted(5000)) throw std::runtime_error("cannot start " + binaryPath());
    httplib::Client control("127.0.0.1", kControlPort);
    // Any HTTP reply counts as up, whatever its status. The wait also ends when the child has
    // quit, so a failed start is reported at once and not after ten seconds.
    const bool up = waitUntil([&] { return _process.state() != QProcess::Running || bool(control.Get("/health")); },
                              std::chrono::seconds(10), std::chrono::milliseconds(20));
    // The state is checked again because a child that quit ends the wait with true as well.
    if (!up || _process.state() != QProcess::Running)
        throw std::runtime_error("the simulator did not come up (is port 443 free?)");
}

ServiceSim::~ServiceSim() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(1000);
}

nlohmann::json ServiceSim::call(const std::string& method, const std::string& path, const std::string& body) const {
    httplib::Client control("127.0.0.1", kControlPort);
    // Any method name other than these three is sent as DELETE.
    const auto result = method == "GET"    ? control.Get(path)
                        : method == "PUT"  ? control.Put(path, body, "application/json")
                        : method == "POST" ? control.Post(path, body, "application/json")
                                           : control.Delete(path);
    if (!result) throw std::runtime_error("simulator control " + path + ": " + httplib::to_string(result.error()));
    if (result->status != 200) throw std::runtime_error("simulator control " + path + ": " + result->body);
    // Every successful reply must hold JSON, also for commands whose result the caller drops;
    // parse throws on anything else.
    return nlohmann::json::parse(result->body);
}

nlohmann::json ServiceSim::requests(std::int64_t since) const {
    return call("GET", "/requests?since=" + std::to_string(since));
}

void ServiceSim::clearRequests() { call("DELETE", "/requests"); }

ServiceSim::Record ServiceSim::waitForRequest(const std::function<bool(const Record&)>& match,
                                              std::chrono::milliseconds timeout) const {
    std::int64_t seen = 0;
    Record found = nullptr;
    waitUntil(
        [&] {
            bool complete = true;  // records get their answer once the simulator has replied
            for (const auto& record : requests(seen)) {
                complete = complete && (record.contains("status") || record.contains("mode"));
                // The start number advances only over the unbroken run of answered records. If 1
                // and 3 are answered but 2 is not, it stops at 1, and the next poll fetches 2 and
                // 3 again, so a match that depends on the answer to 2 is not missed.
                if (complete) seen = record["seq"].get<std::int64_t>();
                // Records are offered before they are answered and possibly several times, so a
                // match must check that "status" is there before reading it and should not count
                // its calls.
                if (match(record)) {
                    found = record;
                    return true;
                }
            }
            return false;
        },
        timeout, std::chrono::milliseconds(10));
    return found;
}

void ServiceSim::setMode(const std::string& group, const std::string& state, const std::string& extra) {
    // extra is appended as it stands, so it has to bring its own leading "&".
    call("POST", "/mode?group=" + group + "&state=" + state + extra);
}

void ServiceSim::setSignInAccount(std::int64_t userId) {
    call("POST", "/sign-in-account?user=" + std::to_string(userId));
}

nlohmann::json ServiceSim::trackInfo() const { return call("GET", "/track-info"); }

void ServiceSim::setTrackInfo(const nlohmann::json& value) { call("PUT", "/track-info", value.dump()); }
