#include "desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#include <sddl.h>
#include <memory>
#else
#include <cerrno>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {
const QByteArray kShow = QByteArrayLiteral("show");
const QByteArray kAbout = QByteArrayLiteral("about");
const QByteArray kClearCache = QByteArrayLiteral("clear-cache");
const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kShown = QByteArrayLiteral("ok\n");
// The longest line a request takes: a link cut to its limit, percent-encoded.
constexpr qint64 kMaxLine = (SingleInstance::kMaxLink + 1) * 4 * 3 + 16;
#ifdef Q_OS_WIN
// The SID of a process's account as text ("S-1-5-21-..."); "" when it
// cannot be read.
QString sidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    QString text;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        LPWSTR sid = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
            text = QString::fromWCharArray(sid);
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
    return text;
}

QString userSid() { return sidOf(::GetCurrentProcess()); }

// The pipe's name can be guessed, and another account could have made it
// first: a request goes only to a program of this account.
bool servedByThisUser(const QLocalSocket& socket) {
    ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &pid)) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    const QString owner = sidOf(process);
    ::CloseHandle(process);
    return !owner.isEmpty() && owner == userSid();
}
#else
// The longest path a local socket's address holds, without its final zero.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
#endif
}  // namespace

SingleInstance::SingleInstance(const QString& supportDir, QObject* parent)
    : QObject(parent), _supportDir(supportDir), _lock(QDir(supportDir).filePath(lockFileName())) {
    // Only a dead owner makes the lock stale, never its age: the program runs for days.
    _lock.setStaleLockTime(0);
}

SingleInstance::Place SingleInstance::_place(const QString& supportDir) {
    const QFileInfo folder(supportDir);
    const QString path = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("lumora-") + QString::fromLatin1(hash);
#ifdef Q_OS_WIN
    // A named pipe, not a file: the account's SID in its name keeps users
    // apart, the pipe's access list (UserAccessOption) lets only this account
    // connect, and a request is sent only to a server of this account.
    static const QString sid = userSid();
    return {name + u'-' + (sid.isEmpty() ? qEnvironmentVariable("USERNAME") : sid), QString()};
#else
    // The user's own runtime folder when there is one: in the shared temporary
    // folder another account could take the name first.
    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (runtime.isAbsolute() && runtime.isDir() && runtime.ownerId() == ::getuid())
        return {QDir(runtime.absoluteFilePath()).filePath(name), QString()};
    const QString own = QDir(path).filePath(QStringLiteral("run"));
    const QString inSupport = QDir(own).filePath(QStringLiteral("instance"));
    if (QFile::encodeName(inSupport).size() <= kMaxSocketPath) return {inSupport, own};
    const QString inTemp = QDir(QDir::tempPath()).filePath(QStringLiteral("lumora-%1").arg(::getuid()));
    return {QDir(inTemp).filePath(name), inTemp};
#endif
}

QString SingleInstance::serverName(const QString& supportDir) { return _place(supportDir).name; }

bool SingleInstance::_isPrivate(const QString& folder, bool create) {
#ifdef Q_OS_WIN
    // Never asked: a pipe lives in no folder.
    Q_UNUSED(folder);
    Q_UNUSED(create);
    return false;
#else
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        if (errno != ENOENT || !create) return false;
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(path.constData(), &info) != 0) return false;
    }
    // Never a link, and never a folder another account made first.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
#endif
}

bool SingleInstance::claim(std::chrono::milliseconds wait) {
    if (!_lock.tryLock(wait)) return _lock.error() != QLockFile::LockFailedError;
    // Named now, not when constructed: the folder may have been created since,
    // and a later start names it by its resolved path.
    const Place place = _place(_supportDir);
    _serverName = place.name;
    if (!place.ownFolder.isEmpty() && !_isPrivate(place.ownFolder, true)) {
        // Later starts then end without showing this program's window.
        qWarning("Cannot answer later starts: %s is not this user's alone", qPrintable(place.ownFolder));
        return true;
    }
    // A socket left by a killed program would make listen fail.
    QLocalServer::removeServer(_serverName);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_onConnection);
    if (!_server->listen(_serverName)) qWarning("Cannot listen for later starts: %s", qPrintable(_server->errorString()));
    return true;
}

void SingleInstance::_onConnection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _onReadyRead(socket); });
    }
}

void SingleInstance::_onReadyRead(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) socket->disconnectFromServer();
        return;
    }
    const auto request = decode(socket->readLine(kMaxLine + 1));
    if (!request) {
        socket->disconnectFromServer();
        return;
    }
    // Answered first: the later start ends while the request is carried out.
    socket->write(kShown);
    socket->flush();
    if (_onRequest) _onRequest(*request);
}

QByteArray SingleInstance::encode(const InstanceRequest& request) {
    switch (request.kind) {
        case InstanceRequest::Kind::show:
            return kShow + '\n';
        case InstanceRequest::Kind::about:
            return kAbout + '\n';
        case InstanceRequest::Kind::clearCache:
            return kClearCache + '\n';
        case InstanceRequest::Kind::openLink:
            // Cut, so that the program still sees a link that is too long;
            // percent-encoded, so that no character of it ends the line.
            return kOpen + request.link.left(kMaxLink + 1).toUtf8().toPercentEncoding() + '\n';
    }
    return kShow + '\n';
}

std::optional<InstanceRequest> SingleInstance::decode(const QByteArray& line) {
    if (!line.endsWith('\n') || line.size() > kMaxLine) return std::nullopt;
    const QByteArray text = line.chopped(1);
    if (text == kShow) return InstanceRequest{InstanceRequest::Kind::show, {}};
    if (text == kAbout) return InstanceRequest{InstanceRequest::Kind::about, {}};
    if (text == kClearCache) return InstanceRequest{InstanceRequest::Kind::clearCache, {}};
    if (text.startsWith(kOpen))
        return InstanceRequest{InstanceRequest::Kind::openLink,
                               QString::fromUtf8(QByteArray::fromPercentEncoding(text.mid(kOpen.size())))};
    return std::nullopt;
}

bool SingleInstance::activateRunning(std::chrono::milliseconds timeout, const InstanceRequest& request) {
    const QDeadlineTimer deadline(timeout);
    const Place place = _place(_supportDir);
    _serverName = place.name;
    // The running program may be between taking the lock and listening.
    while (!deadline.hasExpired()) {
        // A socket in a folder that is not the user's alone may be anyone's.
        if (!place.ownFolder.isEmpty() && !_isPrivate(place.ownFolder, false)) {
            if (QFileInfo(place.ownFolder).exists() || QFileInfo(place.ownFolder).isSymLink()) return false;
            QThread::msleep(50);
            continue;
        }
        QLocalSocket socket;
        socket.connectToServer(_serverName);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
#ifdef Q_OS_WIN
            if (!servedByThisUser(socket)) return false;
#endif
            socket.write(encode(request));
            if (socket.waitForBytesWritten(int(deadline.remainingTime()))) {
                while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
                }
                if (socket.canReadLine() && socket.readLine() == kShown) return true;
            }
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}
