/*
 * Answers for a build without the web engine: no support, no browser.
 */
#include "mainwindow/WebBrowserControl.h"

bool WebEngineBuilt()
{
    return false;
}

std::unique_ptr<IWebBrowserControl> NewWebEngineBrowser(QWidget *)
{
    return nullptr;
}
