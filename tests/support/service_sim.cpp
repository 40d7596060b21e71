#include "support/service_sim.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

#include "support/test_env.h"

std::string ServiceSim::binaryPath() { return LUMORA_BINARY_DIR "/lumora_service_sim"; }

ServiceSim::ServiceSim() {
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QString::fromStdString(binaryPath()),
                   {QStringLiteral("--control-port"), QString::number(kControlPort), TestEnv::provisioningPath()});
    if (!_process.waitForStarted(5000)) throw std::runtime_error("cannot start " + binaryPath());
    httplib::Client control("127.0.0.1", kControlPort);
    QElapsedTimer timer;
    timer.start();
    while (!control.Get("/health")) {
        if (_process.state() != QProcess::Running || timer.elapsed() > 10000)
            throw std::runtime_error("the simulator did not come up (is port 443 free?)");
        QThread::msleep(20);
    }
}

ServiceSim::~ServiceSim() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(1000);
}

nlohmann::json ServiceSim::call(const std::string& method, const std::string& path, const std::string& body) const {
    httplib::Client control("127.0.0.1", kControlPort);
    const auto result = method == "GET"    ? control.Get(path)
                        : method == "PUT"  ? control.Put(path, body, "application/json")
                        : method == "POST" ? control.Post(path, body, "application/json")
                                           : control.Delete(path);
    if (!result) throw std::runtime_error("simulator control " + path + ": " + httplib::to_string(result.error()));
    if (result->status != 200) throw std::runtime_error("simulator control " + path + ": " + result->body);
    return nlohmann::json::parse(result->body);
}

nlohmann::json ServiceSim::requests(std::int64_t since) const {
    return call("GET", "/requests?since=" + std::to_string(since));
}

void ServiceSim::clearRequests() { call("DELETE", "/requests"); }

ServiceSim::Record ServiceSim::waitForRequest(const std::function<bool(const Record&)>& match,
                                              std::chrono::milliseconds timeout) const {
    QElapsedTimer timer;
    timer.start();
    std::int64_t seen = 0;
    do {
        bool complete = true;  // records get their answer once the simulator has replied
        for (const auto& record : requests(seen)) {
            complete = complete && (record.contains("status") || record.contains("mode"));
            if (complete) seen = record["seq"].get<std::int64_t>();
            if (match(record)) return record;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    } while (timer.elapsed() < timeout.count());
    return nullptr;
}

void ServiceSim::setMode(const std::string& group, const std::string& state, const std::string& extra) {
    call("POST", "/mode?group=" + group + "&state=" + state + extra);
}

void ServiceSim::setSignInAccount(std::int64_t userId) {
    call("POST", "/sign-in-account?user=" + std::to_string(userId));
}

nlohmann::json ServiceSim::trackInfo() const { return call("GET", "/track-info"); }

void ServiceSim::setTrackInfo(const nlohmann::json& value) { call("PUT", "/track-info", value.dump()); }
