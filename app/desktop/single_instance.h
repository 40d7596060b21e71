#pragma once
// One program per support folder. The first start holds a lock file in the
// folder and listens on a local socket named after the folder; a later start
// finds the lock held, hands the running program its request (show the
// window, open a link, About, Clear cache) and ends.
// The lock of a program that was killed is stale and taken over.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// What a later start asks the running program for.
struct InstanceRequest {
    enum class Kind { show, openLink, about, clearCache };
    Kind kind = Kind::show;
    QString link;  // openLink: the text as given, checked by the program that opens it

    bool operator==(const InstanceRequest&) const = default;
};

class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& supportDir, QObject* parent = nullptr);

    // True when this process may run for the folder (it then answers later
    // starts), false when another program still holds it after `wait`. A lock
    // that cannot be written at all (a read-only folder) does not stop the start.
    bool claim(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Hands the program that holds the folder a request (by default: show
    // its window); true once it answered.
    bool activateRunning(std::chrono::milliseconds timeout, const InstanceRequest& request = {});
    // What to do with a later start's request.
    void setOnRequest(std::function<void(const InstanceRequest&)> onRequest) { _onRequest = std::move(onRequest); }
    // The same, for callers that only show the window.
    void setOnActivate(std::function<void()> onActivate) {
        _onRequest = [onActivate = std::move(onActivate)](const InstanceRequest&) { onActivate(); };
    }

    // One request as one line, and back; nothing for a line that is none.
    // A link longer than kMaxLink characters travels cut to one more than that.
    static constexpr qsizetype kMaxLink = 8192;
    static QByteArray encode(const InstanceRequest& request);
    static std::optional<InstanceRequest> decode(const QByteArray& line);

    // Different folders (and so different users) get different names. The
    // socket lives in the user's runtime folder; without one, in a folder of
    // the support folder that only the user may enter, or, where that path is
    // too long for a socket, in such a folder named after the user in the
    // temporary folder. On Windows it is a named pipe named after the folder
    // and the account's SID, which only that account may open.
    static QString serverName(const QString& supportDir);
    static QString lockFileName() { return QStringLiteral("instance.lock"); }

private:
    struct Place {
        QString name;
        QString ownFolder;  // the folder that must be the user's alone; "" for the runtime folder
    };
    static Place _place(const QString& supportDir);
    // True when `folder` is a real folder of this user that nobody else may
    // enter (made so when `create` and it is missing, or when it is the
    // user's own and others may enter it).
    static bool _isPrivate(const QString& folder, bool create);
    void _onConnection();
    void _onReadyRead(QLocalSocket* socket);

    QString _supportDir;
    QString _serverName;
    QLockFile _lock;
    QLocalServer* _server = nullptr;
    std::function<void(const InstanceRequest&)> _onRequest;
};
