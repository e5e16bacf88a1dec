/*
 * Answers plug-ins' questions about folders, names, the language, categories, speed modes, dial-up
 * entries and settings. Folders and names come from the application context, the rest mainly from
 * the main window, and an answer stays empty while the window or the data behind it is not there.
 * Only getOptionValue reads its parameter text. The commands change no settings, but asking for
 * the connections can start the dial-up support.
 */
#include "integration/QKCommands.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "integration/RemoteAccess.h"
#include "widgets/IMainForm.h"

namespace {

void getTempDir(const QString &, QString &result)
{
    result = AppContext().TempDir;
}

void getListDir(const QString &, QString &result)
{
    // The folder name is appended without a separator, so DataDir has to end in a slash: "/data/"
    // gives "/data/lists/". The log and plug-in folders are built in the same way.
    result = AppContext().DataDir + QStringLiteral("lists/");
}

void getLogDir(const QString &, QString &result)
{
    result = AppContext().DataDir + QStringLiteral("logs/");
}

void getPluginDir(const QString &, QString &result)
{
    result = AppContext().ProgramDir + QStringLiteral("Plugins/");
}

void getProgramDir(const QString &, QString &result)
{
    result = AppContext().ProgramDir;
}

void getProgramExeName(const QString &, QString &result)
{
    // Taken from the running program's path, so a renamed executable answers its new name.
    result = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void getProgramNameAcronym(const QString &, QString &result)
{
    result = QStringLiteral("QK");
}

void getAppDataDir(const QString &, QString &result)
{
    result = AppContext().DataDir;
}

void getLanguage(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    // The options are tested apart from the window because the window can exist before they are
    // loaded. Lower case is also the form in which plug-ins are asked for their description.
    if (const TProgrammOptions *options = form ? form->LoadedOptions() : nullptr)
        result = options->Language.toLower();
}

void getProgramName(const QString &, QString &result)
{
    result = AppContext().ApplicationTitle;
}

void getPortableIniFileName(const QString &, QString &result)
{
    // Outside portable mode the answer stays empty, which is how a plug-in can tell the modes
    // apart.
    if (AppContext().PortableMode)
        result = AppContext().PortableIniPath;
}

void getCategoriesList(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    if (const TMyNodeList *categories = form ? form->Categories() : nullptr)
        result = categories->GetTreeText(TReservedNodeID::CategoriesRoot, 0, true);
}

void getSpeedsList(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    if (!form)
        return;
    // The captions of the speed modes, unlimited to manual.
    QStringList captions;
    // The order matters: counted from 0, a caption's position is the number changespeed takes for
    // that mode. The ids are listed one by one because they jump from 15064 to 15069.
    for (const int id : {15061, 15062, 15063, 15064, 15069})
        captions << WithoutMnemonic(form->LanguageText(TLanguageSection::OptionsForm, id));
    result = captions.join(QStringLiteral("\r\n"));
}

// Empty where the system has no dial-up service.
void getConnectionsList(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    if (!form)
        return;
    // Dial-up support is set up when it is first asked for. If there is still none afterwards, the
    // test below fails and the answer stays empty, and the next call tries again.
    if (!form->Ras())
        form->InitDialUp();
    QStringList names;
    if (IRemoteAccess *access = form->Ras(); access && access->GetEntryNames(names)) {
        // Each name is closed by a line break, the last one too, unlike the speed captions, which
        // have breaks only between them.
        for (const QString &name : names)
            result += name + QStringLiteral("\r\n");
    }
}

void getOptionValue(const QString &parameters, QString &result)
{
    const QString name = GetTagValue(parameters, QStringLiteral("optionname"));
    IMainForm *form = QKHostForm();
    // Without an option name the settings are not read at all and the answer stays empty.
    if (!name.isEmpty() && form)
        result = form->ReadSetting(name);
}

} // namespace

const QList<TQKCommand> &QKInfoCommands()
{
    // An entry here is all a new command needs to be found, as long as its name is in lower case
    // and appears in no table searched earlier, since the first match wins.
    static const QList<TQKCommand> commands = {
        {"gettempdir", getTempDir},
        {"getlistdir", getListDir},
        {"getlogdir", getLogDir},
        {"getplugindir", getPluginDir},
        {"getprogramdir", getProgramDir},
        {"getprogramexename", getProgramExeName},
        {"getprogramnameacronym", getProgramNameAcronym},
        {"getappdatadir", getAppDataDir},
        {"getlanguage", getLanguage},
        {"getprogramname", getProgramName},
        {"getportableinifilename", getPortableIniFileName},
        {"getcategorieslist", getCategoriesList},
        {"getspeedslist", getSpeedsList},
        {"getconnectionslist", getConnectionsList},
        {"getoptionvalue", getOptionValue},
    };
    return commands;
}
