#include <QCoreApplication>
#include <gtest/gtest.h>

#include "ProcessTemporaries.h"

int main(int argc, char **argv)
{
    // No test reaches the machine's system bus (its network manager, its session manager); the tests that
    // need one bring their own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    const ProcessTemporaries temporaries; // outlives the application object
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
