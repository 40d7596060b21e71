#include <QApplication>
#include <gtest/gtest.h>

#include "engine/web_engine_runtime.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TestEnv::prepareProcess();
    // As the program's main does: the engine's schemes are known before the application object.
    WebEngineRuntime::registerUrlSchemes();
    QApplication app(argc, argv);
    TestEnv::prepareApplication();
    return RUN_ALL_TESTS();
}
