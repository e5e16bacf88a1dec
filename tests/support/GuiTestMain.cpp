#include <gtest/gtest.h>

#include "platform/gui/Application.h"

int main(int argc, char **argv)
{
    // The build lists the tests without a display; the suite itself runs them offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object, so that exceptions escaping event handlers take its path.
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
