#pragma once
// What differs between the file systems the program writes to: how a path
// reaches the standard library, how a name's length is counted, how a file is
// hidden.

#include <QString>
#include <filesystem>

class FileSystem {
public:
    // The path as the standard library's file operations take it.
    static std::filesystem::path nativePath(const QString& path);
    // A file name's length as the file system counts it against its limit:
    // UTF-16 units on Windows, bytes of the local encoding on Linux.
    static int nameLength(const QString& name);
    // Keeps the file out of ordinary folder listings; false when it could not.
    // On Linux a name that begins with "." is hidden already, and no other is.
    static bool hide(const QString& path);
};
