// The GUI tests run inside a virtual desktop (tests/pylib/ondrala_testing/virtual_desktop.py) with
// a Qt application of their own, as the program has.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
