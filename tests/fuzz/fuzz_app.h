#pragma once
// What a fuzz target of the program's own code needs once per process: a Qt
// application object and the local provisioning profile.

#include <QCoreApplication>

#include "core/provisioning.h"

inline void fuzzAppOnce(const char* name) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QCoreApplication* app = [] {
        auto* created = new QCoreApplication(argc, argv);
        Provisioning::load(QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/local.json"));
        return created;
    }();
    (void)app;
}
