/*
 * Wraps one QWebEngineProfile and connects it to the program: a handler for the response scheme,
 * and a route for downloads. Both constructors end in _setUp, whether the profile is made here
 * with its storage on disk or handed in. From then on a download signal from the profile is passed
 * to the page it came from.
 */
#include "platform/web_engine_environment.h"

#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "platform/web_engine_page.h"
#include "platform/web_response_scheme.h"

WebEngineEnvironment::WebEngineEnvironment(const QString& userDataFolder)
    : _profile(new QWebEngineProfile(QStringLiteral("lumora"), this)) {
    const QDir folder(userDataFolder);
    _profile->setPersistentStoragePath(folder.absolutePath());
    _profile->setCachePath(folder.filePath(QStringLiteral("cache")));
    _profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    _profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    _setUp();
}

WebEngineEnvironment::WebEngineEnvironment(QWebEngineProfile* profile) : _profile(profile) { _setUp(); }

WebEngineEnvironment& WebEngineEnvironment::defaultEnvironment() {
    // Made on first use and never deleted, so no static destructor runs at exit against a profile
    // that belongs to Qt.
    static auto* environment = new WebEngineEnvironment(QWebEngineProfile::defaultProfile());
    return *environment;
}

void WebEngineEnvironment::_setUp() {
    _responses = new WebResponseScheme(this);
    _profile->installUrlSchemeHandler(WebResponseScheme::name(), _responses);
    connect(_profile, &QWebEngineProfile::downloadRequested, this, &WebEngineEnvironment::_onDownloadRequested);
}

void WebEngineEnvironment::_onDownloadRequested(QWebEngineDownloadRequest* download) {
    // Downloads are the page's business: each goes to the page that started it.
    if (auto* page = qobject_cast<WebEnginePage*>(download->page())) page->handleDownload(download);
    else download->cancel();
}
