#include "mainwindow/MainF.h"

// TODO: dispatch the registered messages of other processes (add URLs, show on top, the notify
// commands, the conversion notice) and answer their results.
int TMainForm::DefaultHandler(const THandOverFrame &)
{
    return 0;
}
