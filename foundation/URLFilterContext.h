#pragma once

#include <QString>
#include <QtGlobal>

class TProgrammOptions;

// Which list an extension filter applies to; each has a filter mode and an own extension list in the
// options. 4 is not used; the filter window treats unknown values like Browser.
enum TURLFilterContext : int
{
    FilterContextBrowser = 0,
    FilterContextImported = 1,
    FilterContextGroup = 2,
    FilterContextFTPFolder = 3,
    FilterContextZIP = 5,
    FilterContextFTPExplorer = 6,
};

// Filter modes as the options store them.
enum TURLFilterMode : int
{
    FilterModeNone = 0,
    FilterModeGeneral = 1,
    FilterModeOwn = 2,
};

// The option holding the context's filter mode, and the one holding its own list (contexts 0 to 3
// share one); unknown contexts take those of FilterContextBrowser.
qint32 TProgrammOptions::*FilterModeSetting(int context);
QString TProgrammOptions::*OwnExtensionListSetting(int context);
