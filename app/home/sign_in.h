#pragma once
// The signed-in user, on the host's side: the page's stored token once the
// main view exists, and the end of an outside sign-in (the navigation rules
// publish its state on the event bus), exchanged for the user's token and
// records, handed to the page, and the home page loaded again.

#include <QObject>
#include <QPointer>
#include <functional>

#include "web_shell/webview_controller.h"

class SignIn : public QObject {
public:
    // `busy` shows or hides the home screen's loading overlay; `failed` tells
    // the user the sign-in did not complete.
    SignIn(std::function<void(bool)> busy, std::function<void()> failed, QObject* parent = nullptr);

    // Listens for the end of outside sign-ins; only the first call acts.
    void init();
    // The main view exists: the page's stored token is read from it.
    void mainViewCreated(WebViewController* controller);

    QCoro::Task<> fetchUserApiTokenFromLocalStorage();
    QCoro::Task<> fetchUserInfoByThirdPartyLoginState(QString state);

private:
    void _failed();

    std::function<void(bool)> _busy;
    std::function<void()> _onFailed;
    QPointer<WebViewController> _mainView;
    bool _subscribed = false;
};
