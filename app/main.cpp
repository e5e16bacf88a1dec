#include <QApplication>

#include "app/ProgramWindows.h"
#include "app/SingleInstance.h"
#include "foundation/AppContext.h"
#include "mainwindow/Globals.h"
#include "mainwindow/MainF.h"
#include "platform/HandOverServer.h"

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(AppContext().ApplicationTitle);
    AppContext().CommandLine = QCoreApplication::arguments().mid(1);

    int exitCode = 0;
    if (CheckSingleInstance(AppContext().CommandLine, exitCode))
        return exitCode;

    // TODO: the splash window before the main window.
    int result = 0;
    {
        TProgramWindows windows;
        if (windows.mainForm().ShowMainForm)
            windows.mainForm().show();
        result = QApplication::exec();
    }
    // TODO: release the lock in the main window's shutdown.
    HandOverServer.reset();
    InstanceMutex.reset();
    return result;
}
