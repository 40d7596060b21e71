#include "home/exports.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QCoro/QCoroFuture>

#include "base/common_helper.h"
#include "core/config.h"
#include "home/export_files.h"
#include "home/export_job.h"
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
    const QString ext = extension && !extension->isEmpty() ? *extension : QStringLiteral("lumora");
    QString base = filename && !filename->isEmpty() && *filename != Config::appName()
                       ? *filename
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
        std::optional<QString> path = _dialogs->askSavePath(question.proposedName);
        _askingSavePath = false;
        question.answer(std::move(path));
        _askNextSavePath();
    });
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
    ExportJob::start(
        download, proposedFileName(filename, extension),
        [this](const QString& proposed, std::function<void(std::optional<QString>)> answer) {
            _askSavePath(proposed, std::move(answer));
        },
        _dialogs, [this](const QString& reason) { onWebViewDownloadFailed(reason); });
}

void Exports::onWebViewDownloadFailed(const QString& reason) {
    _dialogs->showError(I18N::tr(QStringLiteral("The file could not be saved.")), reason);
}
