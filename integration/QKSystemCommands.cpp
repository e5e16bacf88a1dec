#include "integration/QKCommands.h"

#include <QCoreApplication>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TagStrings.h"
#include "platform/HandOverFrame.h"
#include "platform/gui/DesktopLauncher.h"
#include "widgets/IMainForm.h"

namespace {

// The add-download hand-over, served before the command returns. Its values travel with the message,
// as every hand-over's do, since they may hold logins and cookies.
void addingURL(const QString &parameters, QString &)
{
    const QString url = GetTagValue(parameters, QStringLiteral("url"));
    IMainForm *form = QKHostForm();
    if (url.isEmpty() || !form)
        return;
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.WParam = QCoreApplication::applicationPid();
    frame.Origin = ProgramOrigin;
    frame.Values = {{QStringLiteral("AddingURL"), url}, {QStringLiteral("AddingURLOptions"), parameters}};
    form->DispatchHandOverFrame(frame);
}

// A program starts with its parameters as arguments, never through a shell that would read them as
// commands; anything else (a document, a folder, an address) goes to the desktop's opener.
void runApp(const QString &parameters, QString &)
{
    RunProgram(GetTagValue(parameters, QStringLiteral("app")), GetTagValue(parameters, QStringLiteral("param")));
}

// Only where the system has a dial-up service, which made the main window's dial-up object.
void connectRas(const QString &parameters, QString &)
{
    constexpr qint32 defaultAttempts = 10;
    constexpr qint32 defaultPauseSeconds = 10;
    if (IMainForm *form = QKHostForm())
        form->DialEntry(GetTagValue(parameters, QStringLiteral("connection")),
                        QKTagNumber(parameters, QStringLiteral("attempts"), defaultAttempts),
                        QKTagNumber(parameters, QStringLiteral("period"), defaultPauseSeconds));
}

void disconnectRas(const QString &parameters, QString &)
{
    IMainForm *form = QKHostForm();
    const TProgrammOptions *options = form ? form->LoadedOptions() : nullptr;
    TDownloadFileList *list = QKDownloadList();
    if (options && options->AutoReconnect && list) {
        QString stoppedIDs;
        list->StopAll(false, false, false, stoppedIDs);
    }
    HangUpRasConnections(parameters);
}

void shutDown(const QString &, QString &)
{
    HangUpRasConnections(QString());
    ShutDownComputer();
}

void standBy(const QString &, QString &)
{
    SuspendComputer(true);
}

void hibernate(const QString &, QString &)
{
    SuspendComputer(false);
}

// The window exits at its next tick, after the plug-in's call has returned.
void exitProgram(const QString &, QString &)
{
    if (IMainForm *form = QKHostForm())
        form->ExitAtNextTick();
}

void reloadOptions(const QString &, QString &)
{
    IMainForm *form = QKHostForm();
    if (!form || !form->LoadedOptions())
        return;
    form->Options().Load();
    form->NotifyOptionsChanged();
}

} // namespace

const QList<TQKCommand> &QKSystemCommands()
{
    static const QList<TQKCommand> commands = {
        {"addingurl", addingURL},
        {"runapp", runApp},
        {"connectras", connectRas},
        {"disconnectras", disconnectRas},
        {"shutdown", shutDown},
        {"standbymode", standBy},
        {"hibernatemode", hibernate},
        {"exit", exitProgram},
        {"reloadoptions", reloadOptions},
    };
    return commands;
}
