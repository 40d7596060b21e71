#pragma once
// A page's use of the file system access API (showSaveFilePicker,
// showOpenFilePicker and the handles they return): the engine asks before the
// page reads or writes a file, and the answer is yes only for a file the user
// picked in one of this page's file dialogs, on a page whose origin `mayAccess`
// approves.

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWebEngineFileSystemAccessRequest;
class QWebEnginePage;
class QWidget;

class FileSystemAccess : public QObject {
public:
    using OriginCheck = std::function<bool(const QUrl& origin)>;

    FileSystemAccess(QWebEnginePage* page, OriginCheck mayAccess);

    // The save dialog for showSaveFilePicker: the file the user chose, or
    // none. It starts at the engine's proposal (its default folder and the
    // page's suggested name), in the user's Downloads folder when that
    // folder does not exist (Qt's own dialog would start in the working
    // folder, which may be the program's, where the engine refuses files).
    QStringList askWhereToSave(QWidget* parent, const QString& proposed);
    static QString savePlace(const QString& proposed);
    // The files the user chose in a dialog of the page.
    void notePicked(const QStringList& files);
    void answer(QWebEngineFileSystemAccessRequest request);

private:
    OriginCheck _mayAccess;
    QSet<QString> _picked;
};
