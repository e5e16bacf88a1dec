/*
 * Gives a test the video-services library: copies the built library and its site list into the
 * program's plug-in folder, then writes a one-site list of its own into the data folder.
 */
#pragma once

#include <QDir>
#include <QFile>

#include "foundation/AppContext.h"

// The video-services library in the program's plug-in folder, with 127.0.0.1 its one video site.
inline void installVideoServices()
{
    const QString plugins = AppContext().ProgramDir + QStringLiteral("Plugins/");
    QDir().mkpath(plugins);
    QFile::setPermissions(plugins, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString built = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/");
    // QFile::copy does not replace a file that is already there.
    for (const QString &name : {QStringLiteral("videoserv.so"), QStringLiteral("videoserv-sites.txt")})
        QFile::copy(built + name, plugins + name);
    QFile own(AppContext().DataDir + QStringLiteral("videoserv-sites.txt"));
    if (own.open(QIODevice::WriteOnly))
        own.write("[sites]\n127.0.0.1\n");
}
