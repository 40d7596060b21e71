#include "web_shell/site_permissions.h"

#include <QCoreApplication>
#include <QTimer>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/logger_helper.h"
#include "core/config.h"
#include "core/web_addresses.h"
#include "i18n/i18n.h"
#include "os/desktop_notifications.h"
#include "web_shell/permission_questions.h"

namespace {
const QString kAllow = QStringLiteral("allow");
const QString kBlock = QStringLiteral("block");

struct Waiting {
    QString origin;
    QStringList features;
    PermissionRequest request;
    WebViewDecisions::PermissionAnswer answer;
};

// Requests waiting for the user, in the order they came; one question is up at a time.
struct Queue {
    std::deque<Waiting> waiting;
    bool asking = false;
};

Queue& queue() {
    static Queue q;
    return q;
}

void respond(const Waiting& waiting, bool grant) {
    waiting.answer({waiting.request.resources, grant ? PermissionResponseAction::grant : PermissionResponseAction::deny});
}
}  // namespace

QString SitePermissions::featureName(PermissionResourceType resource) {
    switch (resource) {
        case PermissionResourceType::microphone: return QStringLiteral("microphone");
        case PermissionResourceType::camera: return QStringLiteral("camera");
        case PermissionResourceType::screen: return QStringLiteral("screen");
        case PermissionResourceType::notifications: return QStringLiteral("notifications");
        // Granted, the engine's position source here never answers and the
        // page's call waits for ever; the service has no use for it.
        case PermissionResourceType::geolocation:
        case PermissionResourceType::other: break;
    }
    return {};
}

QString SitePermissions::questionText(const QStringList& features) {
    const bool camera = features.contains(u"camera"), microphone = features.contains(u"microphone");
    if (camera && microphone) return I18N::tr(QStringLiteral("Lumora wants to use your camera and microphone"));
    if (camera) return I18N::tr(QStringLiteral("Lumora wants to use your camera"));
    if (microphone) return I18N::tr(QStringLiteral("Lumora wants to use your microphone"));
    if (features.contains(u"screen")) return I18N::tr(QStringLiteral("Lumora wants to share your screen"));
    return I18N::tr(QStringLiteral("Lumora wants to show notifications"));
}

void SitePermissions::decide(const PermissionRequest& request, WebViewDecisions::PermissionAnswer answer) {
    Waiting waiting{WebAddresses::originOf(request.origin), {}, request, std::move(answer)};
    bool askable = !request.resources.isEmpty();
    for (const PermissionResourceType resource : request.resources) {
        const QString name = featureName(resource);
        askable = askable && !name.isEmpty();
        waiting.features << (name.isEmpty() ? QStringLiteral("other") : name);
    }
    // Only the service's own page, from its own frame, is asked about.
    const bool servicePage = WebAddresses::isServiceWebPage(request.origin) &&
                             WebAddresses::isServiceWebPage(request.pageUrl) &&
                             WebAddresses::originOf(request.pageUrl) == waiting.origin;
    if (!askable || !servicePage) {
        logger.w(QStringLiteral("permission refused: ") + waiting.features.join(u',') + QStringLiteral(" for ") +
                 waiting.origin + QStringLiteral(" in ") + WebAddresses::originOf(request.pageUrl));
        respond(waiting, false);
        return;
    }
    // While nothing on the desktop could show one, the page learns so from
    // the refusal; nothing is kept, and the next request asks again.
    if (waiting.features.contains(u"notifications") && !DesktopNotifications::instance().available()) {
        logger.w(QStringLiteral("permission refused: notifications, the desktop shows none, for ") + waiting.origin);
        respond(waiting, false);
        return;
    }
    if (const auto known = _remembered(waiting.origin, waiting.features)) {
        respond(waiting, *known);
        return;
    }
    queue().waiting.push_back(std::move(waiting));
    _askNext();
}

std::optional<bool> SitePermissions::_remembered(const QString& origin, const QStringList& features) {
    bool allAllowed = true;
    for (const QString& feature : features) {
        const QString answer = Config::getSitePermission(origin, feature);
        if (answer == kBlock) return false;
        allAllowed = allAllowed && answer == kAllow;
    }
    if (allAllowed) return true;
    return std::nullopt;
}

void SitePermissions::_askNext() {
    Queue& q = queue();
    while (!q.asking && !q.waiting.empty()) {
        // An earlier question may have settled this request already.
        if (const auto known = _remembered(q.waiting.front().origin, q.waiting.front().features)) {
            const Waiting settled = std::move(q.waiting.front());
            q.waiting.pop_front();
            respond(settled, *known);
            continue;
        }
        q.asking = true;
        const QString origin = q.waiting.front().origin;
        const QStringList features = q.waiting.front().features;
        // Never inside the engine's own call: the dialog opens once it has returned.
        QTimer::singleShot(0, QCoreApplication::instance(), [origin, features] {
            PermissionQuestions* questions = PermissionQuestions::listener();
            if (!questions) {
                _answered(origin, features, std::nullopt);
                return;
            }
            auto once = std::make_shared<bool>(false);
            questions->askPermission(
                {questionText(features), I18N::tr(QStringLiteral("Allow")), I18N::tr(QStringLiteral("Block"))},
                [origin, features, once](std::optional<bool> allowed) {
                    if (!std::exchange(*once, true)) _answered(origin, features, allowed);
                });
        });
    }
}

void SitePermissions::_answered(const QString& origin, const QStringList& features, std::optional<bool> allowed) {
    // A dialog closed without an answer refuses this time and asks again next time.
    if (allowed) {
        for (const QString& feature : features) Config::setSitePermission(origin, feature, *allowed ? kAllow : kBlock);
    }
    logger.w(QStringLiteral("permission ") + (allowed ? (*allowed ? kAllow : kBlock) : QStringLiteral("not answered")) +
             QStringLiteral(": ") + features.join(u',') + QStringLiteral(" for ") + origin);
    // Every request that waited for this very question hears its answer.
    Queue& q = queue();
    std::vector<Waiting> settled;
    for (auto it = q.waiting.begin(); it != q.waiting.end();) {
        if (it->origin == origin && it->features == features) {
            settled.push_back(std::move(*it));
            it = q.waiting.erase(it);
        } else {
            ++it;
        }
    }
    q.asking = false;
    for (const Waiting& waiting : settled) respond(waiting, allowed.value_or(false));
    _askNext();
}
