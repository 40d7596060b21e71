/*
 * Obtains the user's API token by two routes: from the page's local storage once the main view
 * exists, and from the state text in a third-party sign-in event. Either way the token ends in
 * PassportService::userApiToken and is registered with the logger as a secret. The event route
 * also fetches the user's record, writes three items into the page's storage and loads the home
 * page, so it completes only after mainViewCreated has supplied a view.
 */
#include "home/sign_in.h"

#include <stdexcept>

#include "account/passport.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "core/event.h"

namespace {
const QString kTokenKey = QStringLiteral("passport_api_token");
}  // namespace

SignIn::SignIn(std::function<void(bool)> busy, std::function<void()> failed, QObject* parent)
    : QObject(parent), _busy(std::move(busy)), _onFailed(std::move(failed)) {}

void SignIn::init() {
    if (_subscribed) return;
    _subscribed = true;
    EventBus::onEvent(this, [this](const EventNotification& event) {
        if (event.type != EventType::loggedInWithThirdParty) return;
        // An event without a state yields an empty string, on which the coroutine returns before
        // the overlay is touched.
        const QVariant state = event.data ? event.data->value(QStringLiteral("state")) : QVariant();
        if (state.isValid() && state.typeId() != QMetaType::QString)
            throw std::runtime_error("the sign-in state is not text");
        Async::spawn(fetchUserInfoByThirdPartyLoginState(state.toString()));
    });
}

void SignIn::mainViewCreated(WebViewController* controller) {
    _mainView = controller;
    Async::spawn(fetchUserApiTokenFromLocalStorage());
}

QCoro::Task<> SignIn::fetchUserApiTokenFromLocalStorage() {
    // Ten tries with a one-second pause between them, so nine pauses at most; a missing view or an
    // empty value counts as a try.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (_mainView) {
            QStringList keys{kTokenKey};
            const auto items = co_await _mainView->getLocalStorages(std::move(keys));
            if (items && !items->empty() && !items->front().value.isEmpty()) {
                PassportService::userApiToken = items->front().value;
                logger.addSecret(PassportService::userApiToken);
                co_return;
            }
        }
        if (attempt < 10) co_await Clock::instance().sleep(std::chrono::seconds(1), this);
    }
}

QCoro::Task<> SignIn::fetchUserInfoByThirdPartyLoginState(QString state) {
    if (state.isEmpty()) co_return;
    _busy(true);
    bool reloaded = false;
    try {
        const auto basic = co_await PassportService::getUserInfoByThirdPartyLoginState(state);
        if (basic) {
            PassportService::userApiToken = basic->apiToken.value_or(QString());
            logger.addSecret(PassportService::userApiToken);
            const auto user = co_await PassportService::getUserInfoByApiToken(*basic);
            if (user && _mainView) {
                const QString record = user->toJsonString();
                logger.addSecret(record);
                std::vector<WebViewHookLocalStorageItem> items(3);
                // The token is stored with quotes around it, abc as "abc"; the records are JSON
                // text already.
                items[0] = {kTokenKey, u'"' + basic->apiToken.value_or(QString()) + u'"'};
                items[1] = {QStringLiteral("mindmap_user_info"), record};
                items[2] = {QStringLiteral("passport_user_info"), record};
                const auto echoed = co_await _mainView->setLocalStorages(items);
                // The main view may have gone while the page answered.
                if (echoed && echoed->size() == 3 && _mainView) {
                    co_await _mainView->loadUrl(Config::appHomePageUrl());
                    reloaded = true;
                }
            }
        }
    } catch (...) {
        _failed();
        throw;
    }
    // After a successful reload the busy state stays on here, since only _failed turns it off.
    if (!reloaded) _failed();
}

void SignIn::_failed() {
    _busy(false);
    _onFailed();
}
