/*
 * Keeps one process-wide context and fills it at start-up. The program's path decides portable
 * mode, portable mode decides the data folder, and the temporary folders are laid out below that.
 * InitAppContext has to run before the folder values are used, since they are empty until then;
 * the video tool's folder is only named there and made later by PrepareVideoToolTempDir.
 */
#include "foundation/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/PrivateFolder.h"

namespace {

// Creates the folder (and its parents) readable by the user only.
void makePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    // Set even when the folder already existed, so one left open to others is narrowed at the next
    // start.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Hand-off files go to the runtime folder only when it is the user's alone; a refused one is reported
// and the temporary folder serves instead.
QString protectedTempDirFor(const QString &title, const QString &fallback)
{
    const QString runtimeFolder = RuntimeFolderFor(title);
    if (runtimeFolder.isEmpty())
        return fallback;
    const TPrivateFolderState state = PreparePrivateFolder(runtimeFolder);
    if (state == TPrivateFolderState::Ready)
        return runtimeFolder;
    qWarning("%s", qPrintable(PrivateFolderProblem(state, runtimeFolder)));
    return fallback;
}

} // namespace

TAppContext &AppContext()
{
    // Built on the first call, so its defaults are in place however early that call comes; later
    // access to the fields is not locked.
    static TAppContext context;
    return context;
}

QString PrepareVideoToolTempDir()
{
    const QString folder = AppContext().VideoToolTempDir;
    if (!folder.isEmpty() && !QFileInfo::exists(folder))
        makePrivateFolder(folder);
    return folder;
}

QString withTrailingSlash(const QString &folder)
{
    // An empty folder would become "/", the root, so InitAppContext tests the generic location for
    // empty before calling this.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString parentFolderOf(const QString &folder)
{
    // "/opt/app/" is trimmed to "/opt/app" and gives "/opt"; "/opt" has its only slash at 0 and
    // gives "/". An empty folder stays empty.
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed.size() <= 1)
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

void InitAppContext(const QString &programFilePath)
{
    TAppContext &context = AppContext();
    const QFileInfo program(programFilePath);
    context.ProgramFile = program.absoluteFilePath();
    context.ProgramDir = withTrailingSlash(program.absolutePath());
    context.PortableMode = QFileInfo::exists(context.ProgramDir + QStringLiteral("portable.txt"));
    // Only the last suffix is replaced: "a.b.c" gives "a.b.ini".
    context.PortableIniPath = context.PortableMode
                                  ? context.ProgramDir + program.completeBaseName() + QStringLiteral(".ini")
                                  : QString();
    context.PortableExeDir = parentFolderOf(context.ProgramDir);

    if (context.PortableMode) {
        context.DataDir = context.ProgramDir + QStringLiteral("Application Data/");
    } else {
        const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        context.DataDir = generic.isEmpty() ? context.ProgramDir
                                            : withTrailingSlash(generic) + context.ApplicationTitle + u'/';
    }
    context.TempDir = context.DataDir + QStringLiteral("temp/");
    context.VideoToolTempDir = context.TempDir + QStringLiteral("vs/");
    // A folder of its own, so that clearing the old skin's files touches no other temporary file.
    context.SkinDir = context.TempDir + QStringLiteral("skin/");
    // The data folder comes first, so it is already closed to others when the folders inside it
    // are made.
    makePrivateFolder(context.DataDir);
    makePrivateFolder(context.TempDir);
    makePrivateFolder(context.SkinDir);
    context.ProtectedTempDir = context.PortableMode
                                   ? context.TempDir
                                   : protectedTempDirFor(context.ApplicationTitle, context.TempDir);
}
