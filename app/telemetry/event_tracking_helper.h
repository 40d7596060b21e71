#pragma once
// The two reports of every start: the attribution request (once per
// installation, stores the track info) and the enciphered installation report
// 8 seconds after start. Also owns the device hash.

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

class EventTrackingHelper {
public:
    static constexpr std::chrono::seconds kInstallationDelay{8};
    static constexpr int kReportProductId = 459;

    // Starts both reports and returns without waiting for their network work.
    static QCoro::Task<> init(QString userDataDir);
    // Never fails; stores the track info on success.
    static QCoro::Task<> attribution();
    // Computes the hash at once, sends the report after the delay.
    static QCoro::Task<> installation();

    // 32 lower-case hex digits: the device id, else ".device.bin", else a new one.
    static QString getDeviceHash();
    static QString deviceHash(const QString& deviceId, const QString& userDataDir);
    static QString getOsVersion();

    static QString attributionUrl();
    // The track info of a successful attribution answer: "" without an
    // envelope or data, none when "track_info" is not text; throws for a body
    // that is not the service's JSON.
    static std::optional<QString> trackInfoOfAnswer(const QByteArray& contentType, const QByteArray& body);
    static QString installationUrl();

private:
    static inline QString _userDataDir;
};
