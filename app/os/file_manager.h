#pragma once
// The desktop's file manager, which shows a folder to the user.

#include <QCoro/QCoroTask>
#include <QString>

class FileManager {
public:
    // The program that shows folders: the system's explorer.exe on Windows,
    // "xdg-open" on Linux.
    static QString program();
    // Starts the file manager on a folder, with the path as its one argument
    // and no shell, without waiting for it; nothing when the path is not a
    // folder. A program that cannot be started fails outside this operation.
    static QCoro::Task<> openDirectory(QString path);
};
