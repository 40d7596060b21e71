#pragma once
// The engine's browsing environment: one profile whose cookies, local storage
// and cache live in the web view data folder (or the engine's default
// profile), with the host's response scheme and download routing.

#include <QObject>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class WebResponseScheme;

class WebEngineEnvironment : public QObject {
public:
    explicit WebEngineEnvironment(const QString& userDataFolder);
    // For views made without a data folder; lives for the process.
    static WebEngineEnvironment& defaultEnvironment();

    QWebEngineProfile* profile() const { return _profile; }
    // Misspelled words in text fields are underlined in the dictionaries of
    // a language code of the program; off, or a language without one, checks nothing.
    void setSpellCheck(bool enabled, const QString& languageCode);

private:
    explicit WebEngineEnvironment(QWebEngineProfile* profile);
    void _setUp();
    void _onDownloadRequested(QWebEngineDownloadRequest* download);

    QWebEngineProfile* _profile;
    WebResponseScheme* _responses;
};
