#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class TDownloadFileData;
class TDownloadFileList;
class IMainForm;

// The host commands plug-ins run, by role. A command reads the parameter text and writes its answer into
// result; an exception leaves the answer as it stood at that moment.
struct TQKCommand
{
    const char *Action; // lower case
    void (*Run)(const QString &parameters, QString &result);
};

// The commands on single downloads.
const QList<TQKCommand> &QKDownloadCommands();
// The commands on several downloads, the queue and the speed.
const QList<TQKCommand> &QKListCommands();
// The commands that only answer a text.
const QList<TQKCommand> &QKInfoCommands();
// The hand-over and system commands.
const QList<TQKCommand> &QKSystemCommands();

// What the commands share.
// The running main window; null before it exists and after it is gone.
IMainForm *QKHostForm();
// Its list of downloads; null without the window or before the list is loaded.
TDownloadFileList *QKDownloadList();
// The whole text as a decimal number, or defaultValue when it is none.
qint32 QKNumber(const QString &text, qint32 defaultValue);
// The number in the tag of the tag string parameters, or defaultValue.
qint32 QKTagNumber(const QString &parameters, const QString &tag, qint32 defaultValue);
// The download with the id the text gives; null when the text is no id above 0 or no download has it.
TDownloadFileData *QKDownloadOf(const QString &idText);
