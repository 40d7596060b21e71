#pragma once
// Writes a file whole: the new content takes the file's place only once all
// of it is on the disk. A write that fails part way (a full disk, a folder
// gone) leaves the previous file as it was and says so in the log.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class WholeFile {
public:
    // Answers whether the file now holds `bytes`; `error` gets the reason when not.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // Puts what was written to the open file on the disk; false when the
    // disk refused it (errno says why).
    static bool syncToDisk(QFileDevice& file);
};
