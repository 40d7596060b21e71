/*
 * Remembers the last reachability and compares each change with it, so that cameBack() marks a
 * step out of being offline and not every change.
 */
#include "os/network_reachability.h"

#include <QNetworkInformation>
#include <utility>

NetworkReachability::NetworkReachability(QObject* parent) : QObject(parent) {
    auto* info = QNetworkInformation::instance();
    if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    // A backend loaded earlier by other code may lack reachability.
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return;
    _available = true;
    // Starting offline counts: the first change is compared with this state.
    _last = static_cast<int>(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                using R = QNetworkInformation::Reachability;
                // From "unknown" (the backend's first word) nothing came back.
                const auto last = static_cast<R>(std::exchange(_last, static_cast<int>(reachability)));
                // Disconnected to Local emits nothing; Local to Online then does; Online to Site
                // does not.
                const bool wasOff = last == R::Disconnected || last == R::Local;
                if (wasOff && (reachability == R::Site || reachability == R::Online)) emit cameBack();
            });
}
