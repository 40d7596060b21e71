#include "engine/web_engine_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "engine/page_fonts.h"
#include "engine/page_notification.h"
#include "engine/spell_check.h"
#include "engine/web_engine_page.h"
#include "engine/web_response_scheme.h"

namespace {
const QString kStorageName = QStringLiteral("lumora");

// The engine (6.4) opens a named profile's preferences in the profile's default
// folder, <application data>/QtWebEngine/<name>, while the profile is made,
// before a storage path can be given, and writes them there once the path
// moves: a user_prefs.json beside the web data folder that clearing the cache
// never reaches. While the profile is made, an empty file stands where that
// folder's first missing part would go: the engine cannot make the folder and
// keeps those first preferences in memory.
class DefaultFolderBlock {
public:
    explicit DefaultFolderBlock(const QString& storageName) {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString engine = QDir(appData).filePath(QStringLiteral("QtWebEngine"));
        const QString folder = QDir(engine).filePath(storageName);
        // What the engine left there before.
        QDir(folder).removeRecursively();
        QDir(appData).rmdir(QStringLiteral("QtWebEngine"));

        for (QFileInfo part(folder); !part.exists() && !part.isSymLink(); part = QFileInfo(part.absolutePath()))
            _block = part.absoluteFilePath();
        if (_block.isEmpty()) return;
        QFile file(_block);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            _block.clear();
            return;
        }
        // The engine says it could not make the folder; that is the point.
        _expected = QStringLiteral("Cannot create directory ") + QDir::toNativeSeparators(folder);
        _previous = qInstallMessageHandler(&DefaultFolderBlock::_filter);
    }
    ~DefaultFolderBlock() {
        if (_block.isEmpty()) return;
        qInstallMessageHandler(_previous);
        _previous = nullptr;
        QFile::remove(_block);
    }
    DefaultFolderBlock(const DefaultFolderBlock&) = delete;
    DefaultFolderBlock& operator=(const DefaultFolderBlock&) = delete;

private:
    static void _filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && message.startsWith(_expected)) return;
        _previous(type, context, message);
    }

    QString _block;
    static inline QString _expected;
    static inline QtMessageHandler _previous = nullptr;
};

QWebEngineProfile* makeProfile(QObject* parent) {
    const DefaultFolderBlock block(kStorageName);
    return new QWebEngineProfile(kStorageName, parent);
}
}  // namespace

WebEngineEnvironment::WebEngineEnvironment(const QString& userDataFolder) : _profile(makeProfile(this)) {
    const QDir folder(userDataFolder);
    _profile->setPersistentStoragePath(folder.absolutePath());
    _profile->setCachePath(folder.filePath(QStringLiteral("cache")));
    _profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    _profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    _setUp();
}

WebEngineEnvironment::WebEngineEnvironment(QWebEngineProfile* profile) : _profile(profile) { _setUp(); }

WebEngineEnvironment& WebEngineEnvironment::defaultEnvironment() {
    static auto* environment = new WebEngineEnvironment(QWebEngineProfile::defaultProfile());
    return *environment;
}

void WebEngineEnvironment::_setUp() {
    PageFonts::useBrowserDefaults(_profile->settings());
    _responses = new WebResponseScheme(this);
    _profile->installUrlSchemeHandler(WebResponseScheme::name(), _responses);
    connect(_profile, &QWebEngineProfile::downloadRequested, this, &WebEngineEnvironment::_onDownloadRequested);
    PageNotification::presentFrom(*_profile);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Every request reaches the host, which keeps the user's answers itself;
    // a refusal because the desktop shows no notifications must not stick.
    _profile->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
}

void WebEngineEnvironment::setSpellCheck(bool enabled, const QString& languageCode) {
    const QStringList dictionaries = enabled ? SpellCheckDictionaries::forLanguage(languageCode) : QStringList();
    // The engine loads a dictionary anew whenever the list is set.
    if (_profile->spellCheckLanguages() != dictionaries) _profile->setSpellCheckLanguages(dictionaries);
    const bool checking = !dictionaries.isEmpty();
    if (_profile->isSpellCheckEnabled() != checking) _profile->setSpellCheckEnabled(checking);
}

void WebEngineEnvironment::_onDownloadRequested(QWebEngineDownloadRequest* download) {
    // Downloads are the page's business: each goes to the page that started it.
    if (auto* page = qobject_cast<WebEnginePage*>(download->page())) page->handleDownload(download);
    else download->cancel();
}
