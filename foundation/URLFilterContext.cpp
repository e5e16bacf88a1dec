/*
 * Turns a filter context number into a pointer to a TProgrammOptions member, which the caller
 * applies to an options object to read or write that context's filter mode or extension list.
 */
#include "foundation/URLFilterContext.h"

#include "foundation/ProgrammOptions.h"

qint32 TProgrammOptions::*FilterModeSetting(int context)
{
    switch (context) {
    case FilterContextImported:
        return &TProgrammOptions::UseFilterModeImp;
    case FilterContextGroup:
        return &TProgrammOptions::UseFilterModeGroup;
    case FilterContextFTPFolder:
        return &TProgrammOptions::UseFilterModeFTP;
    case FilterContextZIP:
        return &TProgrammOptions::UseFilterModeZIP;
    case FilterContextFTPExplorer:
        return &TProgrammOptions::UseFilterModeFTPExp;
    // Number 4 and values outside the enumeration end here too, so the result is never a null
    // member pointer.
    default:
        return &TProgrammOptions::UseFilterMode;
    }
}

QString TProgrammOptions::*OwnExtensionListSetting(int context)
{
    switch (context) {
    case FilterContextZIP:
        return &TProgrammOptions::ZIPDownloadExtensions;
    case FilterContextFTPExplorer:
        return &TProgrammOptions::FTPExpDownloadExtensions;
    default:
        return &TProgrammOptions::CDownloadExtensions;
    }
}
