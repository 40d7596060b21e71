#pragma once
// The name an export proposes, made a plain file name whatever the page
// sent: it names no other folder and nothing either platform treats apart.

#include <QString>

class FileNames {
public:
    // Separators of either platform (and the other characters Windows keeps
    // out of names) become "_", control characters and leading dots go,
    // trailing dots and blanks go, a reserved device name gets a "_" in
    // front. Empty when nothing is left.
    static QString plain(const QString& name);
};
