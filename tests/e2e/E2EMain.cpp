#include <QCoreApplication>
#include <gtest/gtest.h>

// The tests drive other processes through QProcess, which wants an application object; it
// needs no display of its own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
