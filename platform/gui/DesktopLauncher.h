#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QDBusConnection;

// Hands an address or a local file to the desktop's opener.
class IDesktopLauncher
{
public:
    virtual ~IDesktopLauncher() = default;
    // False when nothing could open url.
    virtual bool OpenUrl(const QUrl &url) = 0;
    // Shows a local file selected in the file manager, or at least its folder; false when nothing could.
    virtual bool ShowItem(const QString &path) = 0;
    // Shows local files selected together where the file manager can, each at least in its folder;
    // false when one could not be shown.
    virtual bool ShowItems(const QStringList &paths);
};

// The launcher in use: the desktop's own unless one was set.
IDesktopLauncher &DesktopLauncher();
// The desktop's own launcher, but asking the file manager on bus rather than on the session's bus.
std::unique_ptr<IDesktopLauncher> NewDesktopLauncher(const QDBusConnection &bus);
// Puts launcher in the desktop's place; null brings the desktop's back.
void SetDesktopLauncher(IDesktopLauncher *launcher);

// Opens an http, https or ftp address, or a local file (a path or a file: address), with its application; any other scheme is
// refused and logged, since the desktop would start whatever program claims it. A local file that the desktop would
// run rather than open is shown in the file manager instead, with a log line.
bool OpenOnDesktop(const QString &fileOrUrl);
// Whether opening the local file would run it: a desktop entry, a script or program by its type, or a file with an
// execute bit.
bool RunsWhenOpened(const QString &path);

// Starts program detached with arguments, never through a shell; false when it did not start.
using TProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
// Puts starter in the place of the system's; an empty one brings the system's back.
void SetProgramStarter(TProgramStarter starter);
// Starts file, an executable regular file, with parameters split into words as a shell splits them (blanks,
// quotes, backslashes); any other file goes to OpenOnDesktop and the parameters are dropped with a log line.
bool RunProgram(const QString &file, const QString &parameters);
// Opens the mail program with a new message to address: the one scheme besides those of OpenOnDesktop.
bool OpenMailLink(const QString &address);

// A new message that the user composed in the program.
struct TMailDraft
{
    QString Name;    // shown with the address
    QString Address; // a plain mail address; none lets the mail program ask
    QString Subject;
    QString Body;
};
// The "mailto:" link of draft, its parts percent-encoded.
QString MailLink(const TMailDraft &draft);
// Opens the mail program with draft; an address that is not plain is refused.
bool OpenMailLink(const TMailDraft &draft);
