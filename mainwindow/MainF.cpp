#include "mainwindow/MainF.h"

#include "foundation/AppContext.h"
#include "mainwindow/Globals.h"

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    // Published first, so that what the construction loads already reaches the window.
    AppContext().MainWindow = this;
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(AppContext().ApplicationTitle);
    resize(800, 500);
    // TODO: build the controls, load the options, the list and the categories, and start the timers.
}

TMainForm::~TMainForm()
{
    MainForm = nullptr;
    AppContext().MainWindow = nullptr;
}

bool TMainForm::CanCloseNow() const
{
    // No video and audio merge exists yet that closing would have to wait for.
    return true;
}

void TMainForm::ExitActionExecute()
{
    close();
}

bool TMainForm::MainWindowShown() const
{
    return isVisible() && !isMinimized();
}
