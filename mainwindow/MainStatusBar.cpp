#include "mainwindow/MainStatusBar.h"

#include <QStatusBar>

#include "mainwindow/MainF.h"

TMainStatusBar::TMainStatusBar(TMainForm &form)
{
    StatusBar = form.statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
}

void TMainStatusBar::UpdateStatusBarActionUpdate() {}
