#include "integration/QKCommands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TagStrings.h"
#include "mainwindow/MainF.h"
#include "platform/HandOverFrame.h"

namespace {

// The add-download hand-over, served before the command returns. Its values travel with the message,
// as every hand-over's do, since they may hold logins and cookies.
void addingURL(const QString &parameters, QString &)
{
    const QString url = GetTagValue(parameters, QStringLiteral("url"));
    TMainForm *form = QKHostForm();
    if (url.isEmpty() || !form)
        return;
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.WParam = QCoreApplication::applicationPid();
    frame.Origin = ProgramOrigin;
    frame.Values = {{QStringLiteral("AddingURL"), url}, {QStringLiteral("AddingURLOptions"), parameters}};
    form->DispatchHandOverFrame(frame);
}

// The words of a parameter text as a POSIX shell would split them, and nothing more: no variable, glob
// or command is expanded. Single quotes keep everything; inside double quotes and outside quotes a
// backslash keeps the next character.
QStringList argumentWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (quote == u'\'' && character != u'\'') {
            word += character;
        } else if (character == u'\\' && quote != u'\'' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if ((character == u'\'' || character == u'"') && (quote.isNull() || quote == character)) {
            quote = quote.isNull() ? character : QChar();
            inWord = true;
        } else if (character.isSpace() && quote.isNull()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += character;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// A program starts with its parameters as arguments, never through a shell that would read them as
// commands; anything else (a document, a folder, an address) goes to the desktop's opener.
void runApp(const QString &parameters, QString &)
{
    const QString app = GetTagValue(parameters, QStringLiteral("app"));
    const QFileInfo file(app);
    if (file.isFile() && file.isExecutable()) {
        QProcess::startDetached(file.absoluteFilePath(),
                                argumentWords(GetTagValue(parameters, QStringLiteral("param"))));
        return;
    }
    ShellOpen(QKHostForm(), app, QString());
}

// Dialling needs the main window's dial-up object, which never exists here: phone books do not.
void connectRas(const QString &, QString &)
{
}

void disconnectRas(const QString &parameters, QString &)
{
    TMainForm *form = QKHostForm();
    if (form && form->ProgrammOptions && form->ProgrammOptions->AutoReconnect && form->DownloadList) {
        QString stoppedIDs;
        form->DownloadList->StopAll(false, false, false, stoppedIDs);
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
    if (TMainForm *form = QKHostForm())
        form->ExitCommandPending = true;
}

void reloadOptions(const QString &, QString &)
{
    TMainForm *form = QKHostForm();
    if (!form || !form->ProgrammOptions)
        return;
    form->ProgrammOptions->Load();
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
