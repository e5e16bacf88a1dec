#pragma once

#include <QApplication>
#include <QIcon>
#include <QStringView>

class QComboBox;
class QSystemTrayIcon;
class QWidget;

// Moves form up and left so that its frame ends inside the available area of its screen; a form above
// or left of that area stays where it is.
void KeepFormOnDesktop(QWidget *form);
// Keeps form on the desktop each time it becomes the active window (the activation handler of many
// windows).
void KeepFormOnDesktopWhenActivated(QWidget *form);

// text when it has at most length characters; otherwise its first (length div 2) - 1 characters, "..."
// and its end, length characters in all. A character outside the basic plane counts as one.
QString ShortenMiddle(const QString &text, int length);

// The icon the desktop shows for files with this extension (any case); none for an empty extension.
QIcon FileTypeIcon(const QString &extension);

// Balloon icon kinds of ShowTrayBalloonTip.
enum TBalloonIconKind
{
    BalloonIconNone = 0,
    BalloonIconInfo = 1,
    BalloonIconWarning = 2,
    BalloonIconError = 3
};

// Shows a balloon over trayIcon for seconds; the text is cut to 255 and the title to 63 characters.
// False without a visible tray icon or a system tray.
bool ShowTrayBalloonTip(QSystemTrayIcon *trayIcon, int seconds, int iconKind, QStringView title,
                        QStringView text);

enum class TWordBreakAction
{
    MoveLeft,
    MoveRight,
    IsDelimiter
};

// The word break of address boxes: words start after a delimiter (blank and most punctuation, but not
// the comma, the underscore or brackets) that a word character follows. Moves answer the new cursor
// index; IsDelimiter answers 1 or 0 for the character at currentIndex. lastKeyDown (a Qt key) being the
// Right arrow keeps the delimiter right before the cursor as a stop and answers 0 to IsDelimiter.
int UrlWordBreakProc(QStringView text, int currentIndex, TWordBreakAction action, int lastKeyDown);
// Makes Ctrl+Left, Ctrl+Right (with or without Shift) and double-click follow UrlWordBreakProc in every
// line edit and editable combo box of form.
void InstallUrlWordBreak(QWidget *form);
// The same for the edit part of one combo box; nothing for a combo box without one.
void InstallUrlWordBreakOnCombo(QComboBox *comboBox);

// Releases the video-services module and its entry points when it is loaded, once its running workers,
// cancelled, have left it.
void UnloadVideoServicesDll();

// The hourglass for as long as it lives, also when an exception passes.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
