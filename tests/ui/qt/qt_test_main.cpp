// The Qt backend's tests: one application for the run, on the display and the private
// session bus that run_qt_tests.sh provides (which also serves as the accessibility bus).
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
