#pragma once
// The files of exports in flight. An export is written under a short name in
// a folder of the program's own and moved under the chosen name only when
// complete, so the chosen folder never holds a partial file, and whatever an
// ended run left behind is the program's own to remove.

#include <QString>
#include <QStringList>

class ExportFiles {
public:
    // The longest name a folder takes, counted as the file system counts it.
    static constexpr int maxNameLength = 255;
    // What a proposed name leaves free for a temporary suffix (".download").
    static constexpr int temporarySuffixRoom = 9;

    // The name cut to `maxLength` (as the file system counts), at a
    // character boundary, with its extension kept.
    static QString fitName(const QString& name, int maxLength = maxNameLength - temporarySuffixRoom);
    static int nameLength(const QString& name);

    // A new temporary path for one export, this run's until released.
    static QString newTemporary();
    // Removes the temporary (and what the engine wrote beside it).
    static void release(const QString& temporary);
    // Moves a complete temporary file under the chosen path, replacing a file
    // there; false with a reason the user can read when it cannot.
    static bool place(const QString& temporary, const QString& target, QString* reason);
    // Removes what no export of this run owns: temporaries and the files a
    // move into another disk's folder had begun. Nothing else is touched.
    static void removeLeftovers();

    static QString folder();
};
