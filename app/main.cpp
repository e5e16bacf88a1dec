#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/ProgramWindows.h"
#include "app/SessionEnd.h"
#include "app/SingleInstance.h"
#include "dialogs/SplashF.h"
#include "foundation/AppContext.h"
#include "mainwindow/MainF.h"
#include "platform/gui/Application.h"
#include "platform/gui/DesktopEntry.h"

namespace {

constexpr int questionCloseIntervalMs = 50;

} // namespace

int main(int argc, char **argv)
{
    // The web panel's engine shares its drawing contexts with the windows, which only this allows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication application(argc, argv);
    // The program lives on in the tray with no window shown; it ends only when told to (Exit, a second
    // start's or the launcher's exit, the session's end, a termination signal).
    QApplication::setQuitOnLastWindowClosed(false);
    // No application display name: the platform would append it to every title, and the titles name the
    // program already.
    // Docks match the windows to the launcher entry that carries the progress and the actions.
    QGuiApplication::setDesktopFileName(QFileInfo(LauncherEntryFileName).completeBaseName());
    AppContext().CommandLine = QCoreApplication::arguments().mid(1);

    int exitCode = 0;
    if (CheckSingleInstance(AppContext().CommandLine, exitCode))
        return exitCode;

    int result = 0;
    {
        auto splash = std::make_unique<TSplashForm>();
        if (splash->Tag == 1) {
            splash->show();
            QCoreApplication::processEvents();
        }
        // Armed first, so that a termination during the construction still ends the program in order: the
        // construction's questions (the first run's) are answered as closed, and the program ends as soon
        // as it stands. No loop of the program's own runs yet for quit() to end.
        std::optional<TProgramWindows> windows;
        bool endWhileStarting = false;
        QTimer closeQuestions;
        QObject::connect(&closeQuestions, &QTimer::timeout, [] {
            if (QWidget *question = QApplication::activeModalWidget())
                question->close();
        });
        const TSessionEnd sessionEnd([&] {
            if (!windows) {
                endWhileStarting = true;
                closeQuestions.start(questionCloseIntervalMs);
                return;
            }
            windows->mainForm().WMEndSession();
            QCoreApplication::quit();
        });
        windows.emplace();
        closeQuestions.stop();
        splash.reset();
        if (endWhileStarting) {
            windows->mainForm().WMEndSession();
        } else {
            if (windows->mainForm().ShowMainForm)
                windows->mainForm().show();
            result = QApplication::exec();
        }
    }
    return result;
}
