#pragma once
// A stand-in file manager first on PATH for the life of the object: each call
// appends "<argument count>|<first argument>" to its log.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "os/file_manager.h"
#include "support/event_loop.h"
#include "support/scoped_env.h"
#include "support/test_env.h"

class FakeFileManager {
public:
    FakeFileManager() {
        _program = _bin.filePath(FileManager::program());
        _log = _bin.filePath(QStringLiteral("calls.log"));
        _marker = _bin.filePath(QStringLiteral("marker"));
        // The marker call is the test's own (settle), kept out of the log.
        TestEnv::writeFile(_program, ("#!/bin/sh\n"
                                      "if [ \"$1\" = '" + _marker + "' ]; then : > '" + _marker + "'; exit 0; fi\n"
                                      "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + _log + "'\n").toUtf8());
        QFile::setPermissions(_program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        _path.set("PATH", _bin.path().toUtf8() + ':' + qgetenv("PATH"));
    }

    QString logPath() const { return _log; }
    QByteArray log() const { return TestEnv::readFile(_log); }

    // Waits until `count` calls are in the log; the log as it then is.
    QByteArray waitForCalls(int count) const {
        waitUntil([&] { return log().count('\n') >= count; });
        return log();
    }

    // Starts the stand-in once more and waits for that call: the calls the
    // program made before have then had their time to arrive.
    void settle() const {
        QFile::remove(_marker);
        QProcess::startDetached(_program, {_marker});
        waitUntil([&] { return QFileInfo::exists(_marker); });
    }

private:
    QTemporaryDir _bin;
    QString _program;
    QString _log;
    QString _marker;
    ScopedEnv _path;
};
