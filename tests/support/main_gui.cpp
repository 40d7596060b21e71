#include <QApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TestEnv::prepareProcess();
    QApplication app(argc, argv);
    TestEnv::prepareApplication();
    return RUN_ALL_TESTS();
}
