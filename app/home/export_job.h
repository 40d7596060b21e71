#pragma once
// One export that the engine writes: taken at once into a temporary file and
// held there (the engine drops an offer not taken inside its own call, and its
// work pauses while a dialog is open there), then the save dialog, the writing
// let go once answered, a progress window once it takes longer than half a second,
// Cancel, the move under the chosen name, and the could-not-save message when
// it fails. Ends itself with the download.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "home/dialogs.h"
#include "engine/file_download.h"

class ExportJob : public QObject {
public:
    static constexpr std::chrono::milliseconds progressDelay{500};

    // Asks where to save, proposing a name; answered later, none when the
    // user cancels.
    using AskPath =
        std::function<void(const QString& proposedName, std::function<void(std::optional<QString> path)> answer)>;

    // Takes the download (only while its offer is handled) and asks for the
    // path. `onFailed` gets the reason the file could not be saved.
    static void start(FileDownload& download, const QString& proposedName, const AskPath& askPath,
                      std::shared_ptr<HomeDialogs> dialogs, std::function<void(const QString& reason)> onFailed);
    ~ExportJob() override;

private:
    ExportJob(FileDownload& download, std::shared_ptr<HomeDialogs> dialogs,
              std::function<void(const QString& reason)> onFailed);
    void _onPathChosen(std::optional<QString> path);
    void _showProgress();
    void _onFinished(const QString& error, bool cancelled);
    // The download is complete and the path known: the file takes its name.
    void _complete();
    void _fail(const QString& reason);

    QPointer<FileDownload> _download;
    QString _temporary;
    std::optional<QString> _path;
    bool _answered = false;
    bool _targetExisted = false;
    bool _finished = false;
    QString _error;
    std::shared_ptr<HomeDialogs> _dialogs;
    std::function<void(const QString& reason)> _onFailed;
    std::unique_ptr<ExportProgress> _progress;
};
