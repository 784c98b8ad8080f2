// The main of the test programs that run the real web engine: the application object made as the
// application makes it before its windows.

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The engine frees some of its own objects through a base without a virtual destructor.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

int main(int argc, char **argv)
{
    // Settings the tests change stay out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
