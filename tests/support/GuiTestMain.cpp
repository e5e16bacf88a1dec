#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "ProcessTemporaries.h"
#include "dialogs/Dialogs.h"
#include "platform/gui/Application.h"

namespace {

// A key clicked with modifiers leaves them held for the application until a key comes without them, and the
// program reads them (Ctrl at a hand-over skips the add window): each test starts with none held.
class ModifiersLetGoAfterEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        QWindow window;
        QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The build lists the tests without a display; the suite itself runs them offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the machine's system bus (its network manager, its session manager) or the user's
    // session bus, nor starts a session bus through its display; the tests that need one bring their own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus_socket");
    // As the program does, for the web engine that a test may start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const ProcessTemporaries temporaries; // outlives the application object
    // The program's own application object, so that exceptions escaping event handlers take its path.
    TApplication app(argc, argv);
    // A main window built on a fresh settings store asks for the connection type; unless a test brings
    // the window back, the question is closed at once with the proposed language, as a user might.
    SetConnectionTypeWindowStandIn([](const QStringList &, const QString &preferredLanguage) {
        return TConnectionTypeChoice{.ModalResult = 2, .ConnectionTypeIndex = -1, .Language = preferredLanguage};
    });
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModifiersLetGoAfterEachTest);
    return RUN_ALL_TESTS();
}
