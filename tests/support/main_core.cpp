/*
 * Runs the tests under a QCoreApplication, with one preparation step before it exists and one
 * after.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TestEnv::prepareProcess();
    QCoreApplication app(argc, argv);
    TestEnv::prepareApplication();
    return RUN_ALL_TESTS();
}
