#include "home/exports.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <QCoro/QCoroFuture>

#include "base/clock.h"
#include "base/common_helper.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "home/export_files.h"
#include "home/export_job.h"
#include "home/file_names.h"
#include "i18n/i18n.h"

Exports::Exports(std::shared_ptr<HomeDialogs> dialogs, QObject* parent)
    : QObject(parent), _dialogs(std::move(dialogs)) {}

Exports::~Exports() = default;

void Exports::init() {
    if (_registration) return;
    ExportFiles::removeLeftovers();
    _registration = std::make_unique<WebViewDownloads::Registration>(*this);
}

QString Exports::proposedFileName(const std::optional<QString>& filename, const std::optional<QString>& extension) {
    // Whatever the page sent, a name in the folder the user picks, no path.
    const QString plainExtension = extension ? FileNames::plain(*extension) : QString();
    const QString plainName = filename ? FileNames::plain(*filename) : QString();
    const QString ext = !plainExtension.isEmpty() ? plainExtension : QStringLiteral("lumora");
    QString base = !plainName.isEmpty() && plainName != Config::appName() ? plainName
                                                                         : CommonHelper::getFileNameFromDatetime();
    // A page's name often has the extension already ("map.png"): never "map.png.png".
    if (base.endsWith(u'.' + ext, Qt::CaseInsensitive) && base.size() > ext.size() + 1)
        base.chop(ext.size() + 1);
    // A long title would not fit a folder, nor leave room for a temporary suffix.
    return ExportFiles::fitName(base + u'.' + ext);
}

void Exports::_askSavePath(const QString& proposedName, std::function<void(std::optional<QString> path)> answer) {
    _saveQuestions.push_back({proposedName, std::move(answer)});
    _askNextSavePath();
}

void Exports::_askNextSavePath() {
    if (_askingSavePath || _saveQuestions.empty()) return;
    _askingSavePath = true;
    // Never inside the engine's own call, nor inside the delivery of a posted
    // event: a modal dialog's loop nested there holds up all of the engine's
    // work (every other export) until it closes; a timer's is not. One dialog
    // at a time, in the order the downloads came.
    QTimer::singleShot(1, this, [this] {
        SaveQuestion question = std::move(_saveQuestions.front());
        _saveQuestions.pop_front();
        std::optional<QString> path = _dialogs->askSavePath(_startFolder(), question.proposedName);
        if (path) _lastFolder = QFileInfo(*path).absolutePath();
        _askingSavePath = false;
        question.answer(std::move(path));
        _askNextSavePath();
    });
}

// Never a folder the page names: the user's Downloads folder (home when it
// is missing), or the one the user last chose in this run while it is there.
QString Exports::_startFolder() const {
    if (!_lastFolder.isEmpty() && QFileInfo(_lastFolder).isDir()) return _lastFolder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A dialog given a folder that is not there opens in the working folder.
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

QCoro::Task<> Exports::onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                             std::optional<QString> extension) {
    QPromise<std::optional<QString>> promise;
    QFuture<std::optional<QString>> chosen = promise.future();
    promise.start();
    _askSavePath(proposedFileName(filename, extension),
                 [promise = std::make_shared<QPromise<std::optional<QString>>>(std::move(promise))](
                     std::optional<QString> path) {
                     promise->addResult(std::move(path));
                     promise->finish();
                 });
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return;
    // Written whole under a short name first, then moved: a long chosen name
    // leaves no room for a temporary name beside it.
    const QString temporary = ExportFiles::newTemporary();
    QString reason;
    if (!co_await CommonHelper::saveFile(std::move(bytes), temporary, &reason) ||
        !ExportFiles::place(temporary, *path, &reason))
        onWebViewDownloadFailed(reason);
    ExportFiles::release(temporary);
}

void Exports::onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                                    std::optional<QString> extension) {
    // An offer asked again takes the place kept for it, under its first name.
    const auto again = std::find_if(_offeredAgain.begin(), _offeredAgain.end(),
                                    [&](const LaterExport& later) { return later.url == download.url(); });
    if (again != _offeredAgain.end()) {
        const LaterExport later = std::move(*again);
        _offeredAgain.erase(again);
        _take(download, later.filename, later.extension);
        return;
    }
    // Each held download keeps what the engine wrote before it paused: only
    // a few at once, and none before those that wait already.
    if (_waiting >= maxWaiting || !_later.empty()) {
        logger.w(QStringLiteral("export waits for its turn: ") + loggedAddress(download.url()));
        _later.push_back({_nextId++, download.url(), std::move(filename), std::move(extension), download.offerAgain()});
        return;
    }
    ++_waiting;
    _take(download, filename, extension);
}

void Exports::_take(FileDownload& download, const std::optional<QString>& filename,
                    const std::optional<QString>& extension) {
    ExportJob::start(
        download, proposedFileName(filename, extension),
        [this](const QString& proposed, std::function<void(std::optional<QString>)> answer) {
            _askSavePath(proposed, [this, answer = std::move(answer)](std::optional<QString> path) {
                answer(std::move(path));
                _onAnswered();
            });
        },
        _dialogs, [this](const QString& reason) { onWebViewDownloadFailed(reason); });
}

void Exports::_onAnswered() {
    --_waiting;
    _offerNextLater();
}

void Exports::_offerNextLater() {
    while (_waiting < maxWaiting && !_later.empty()) {
        ++_waiting;
        _offeredAgain.push_back(std::move(_later.front()));
        _later.pop_front();
        const quint64 id = _offeredAgain.back().id;
        Clock::instance().callLater(offerAgainTimeout, this, [this, id] { _giveUpOffer(id); });
        // Last: the engine may offer it again before this returns.
        const auto offerAgain = _offeredAgain.back().offerAgain;
        offerAgain();
    }
}

// The page no longer offers it (a blob it let go, a page closed): the place is free again.
void Exports::_giveUpOffer(quint64 id) {
    const auto again = std::find_if(_offeredAgain.begin(), _offeredAgain.end(),
                                    [&](const LaterExport& later) { return later.id == id; });
    if (again == _offeredAgain.end()) return;
    logger.e(QStringLiteral("export no longer offered: ") + loggedAddress(again->url));
    _offeredAgain.erase(again);
    --_waiting;
    onWebViewDownloadFailed(I18N::tr(QStringLiteral("The page no longer offers the file.")));
    _offerNextLater();
}

void Exports::onWebViewDownloadFailed(const QString& reason) {
    _dialogs->showError(I18N::tr(QStringLiteral("The file could not be saved.")), reason);
}
