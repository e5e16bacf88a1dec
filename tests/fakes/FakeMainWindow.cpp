/*
 * Plays the main window for tests: requests are recorded with their arguments and answered from
 * queues and fields that the test fills, without showing a window or starting a program. Message
 * boxes, the ignored-link question and the archive contents window draw on one queue,
 * MessageBoxAnswers, so its entries must stand in the order the questions come up. Overwrite and
 * password questions have queues of their own. An empty queue never blocks a test, since each
 * question has a fallback answer.
 */
#include "fakes/FakeMainWindow.h"

// Maps a button keyword to its result code, ignoring case: "Replace" counts as yes and "rename" as
// no. Other keywords, the empty one included, count as cancel.
int FakeMainWindow::answerOfButton(const QString &keyword)
{
    const QString upper = keyword.toUpper();
    if (upper == u"YES" || upper == u"REPLACE")
        return MessageBoxYes;
    if (upper == u"NO" || upper == u"RENAME")
        return MessageBoxNo;
    if (upper == u"OK")
        return MessageBoxOK;
    return MessageBoxCancel;
}

int FakeMainWindow::nextAnswer(const QString &defaultButton)
{
    // Taking from an empty list is not allowed, hence the check first. With one queued
    // MessageBoxNo and the default button "YES", the first question gets no and the second gets
    // yes.
    return MessageBoxAnswers.isEmpty() ? answerOfButton(defaultButton) : MessageBoxAnswers.takeFirst();
}

int FakeMainWindow::ShowMessageBox(const TMessageBox &box)
{
    record(QStringLiteral("ShowMessageBox"), box.Icon, box.Caption, box.Text, box.CountdownSeconds,
           box.Buttons, box.DefaultButton);
    // Runs before the answer is drawn, so the hook can check the state behind the open box or
    // still queue the reply to it.
    if (WhileMessageBoxOpen)
        WhileMessageBoxOpen(box);
    return nextAnswer(box.DefaultButton);
}

int FakeMainWindow::ShowMessageBoxOnce(int messageId, const TMessageBox &box)
{
    // The id is recorded but not remembered: a second call with the same id is shown and answered
    // again, so sparing the user a repeat is not simulated here.
    record(QStringLiteral("ShowMessageBoxOnce"), messageId, box.Icon, box.Caption, box.Text,
           box.CountdownSeconds, box.Buttons, box.DefaultButton);
    if (WhileMessageBoxOpen)
        WhileMessageBoxOpen(box);
    return nextAnswer(box.DefaultButton);
}

int FakeMainWindow::ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption,
                                          bool &askAgain, bool askAgainIsOption)
{
    // Recorded before the tick is applied, so the entry holds the askAgain value the caller passed
    // in.
    record(QStringLiteral("ShowMessageBoxDontAsk"), box.Icon, box.Caption, box.Text, box.CountdownSeconds,
           box.Buttons, box.DefaultButton, checkBoxCaption, askAgain, askAgainIsOption);
    if (WhileMessageBoxOpen)
        WhileMessageBoxOpen(box);
    // A tick can just turn askAgain off, never on, and it does so whatever button is answered,
    // cancel included.
    if (askAgain && TickDontAskBox)
        askAgain = false;
    return nextAnswer(box.DefaultButton);
}

int FakeMainWindow::AskAboutIgnoredURL(const TMessageBox &box, QString &link)
{
    // The link is recorded as it came in, before the simulated edit replaces it.
    record(QStringLiteral("AskAboutIgnoredURL"), box.Icon, box.Caption, link, box.CountdownSeconds, box.Text);
    // Unset means the user left the link alone. A text that is set but empty still replaces it,
    // which plays a user who cleared the field.
    if (EditedIgnoredLink)
        link = *EditedIgnoredLink;
    // Falls back to cancel and does not look at box.DefaultButton, unlike the message boxes above.
    return nextAnswer(QStringLiteral("CANCEL"));
}

void FakeMainWindow::SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection)
{
    record(QStringLiteral("SelectDownloadRow"), row, skipInHistoryView, clearSelection);
}

void FakeMainWindow::RepaintSectionsIfSelected(const TDownloadFileData *record)
{
    // The parameter hides the inherited record method, so this-> is needed to reach it.
    this->record(QStringLiteral("RepaintSectionsIfSelected"), record);
}

void FakeMainWindow::AppendLogItem(const TDownloadFileData *record, const TLogItem &item)
{
    // Passes the addresses of the download and the item, not their contents. They serve to compare
    // identity and must not be followed once the objects are gone.
    this->record(QStringLiteral("AppendLogItem"), record, &item);
}

void FakeMainWindow::ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds)
{
    record(QStringLiteral("ShowTrayBalloon"), title, text, iconKind, seconds);
}

void FakeMainWindow::AddHistoryRow(const QString &fileName, const QString &url, const QString &description,
                                   qint64 size, TDateTime dateAdded, TDateTime dateDone)
{
    record(QStringLiteral("AddHistoryRow"), fileName, url, description, size, dateAdded, dateDone);
}

void FakeMainWindow::ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                                       qint64 size)
{
    record(QStringLiteral("ReplaceHistoryRow"), url, oldFileName, newFileName, size);
}

int FakeMainWindow::ShowZipContents(TDownloadFileData *record)
{
    this->record(QStringLiteral("ShowZipContents"), record);
    return nextAnswer(QStringLiteral("CANCEL"));
}

QString FakeMainWindow::SizeToText(int, int, qint64 bytes) const
{
    return QString::number(bytes);
}

void FakeMainWindow::RunFile(const QString &file, const QString &parameters)
{
    record(QStringLiteral("RunFile"), file, parameters);
}

QString FakeMainWindow::ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                                   const QString &keyword, int value, const QString &parameters)
{
    this->record(QStringLiteral("ImportUrls"), file, text, record, keyword, value, parameters);
    // The function wins when it is set and can give each file its own token; otherwise every file
    // gets PlaylistToken.
    return PlaylistTokenOf ? PlaylistTokenOf(file) : PlaylistToken;
}

bool FakeMainWindow::RunConverter(const QString &fileName, const QString &extraArguments, int quality,
                                  int mode, int downloadId)
{
    record(QStringLiteral("RunConverter"), fileName, extraArguments, quality, mode, downloadId);
    // No converter runs and no output file appears. A test whose code goes on to read the result
    // has to create that file itself.
    return ConverterRuns;
}

QString FakeMainWindow::Mp3NameFromTags(const QString &fileName)
{
    record(QStringLiteral("Mp3NameFromTags"), fileName);
    return Mp3TagName;
}

void FakeMainWindow::WriteMp3TagsFromName(const QString &fileName)
{
    record(QStringLiteral("WriteMp3TagsFromName"), fileName);
}

bool FakeMainWindow::FetchVideoTool(bool ask, const QString &url)
{
    record(QStringLiteral("FetchVideoTool"), ask, url);
    // FetchExternalDownloaderTool answers from this same field, so both fetches start or fail
    // together unless the test changes it in between.
    return ToolFetchStarts;
}

bool FakeMainWindow::FetchExternalDownloaderTool(bool ask, const QString &url)
{
    record(QStringLiteral("FetchExternalDownloaderTool"), ask, url);
    return ToolFetchStarts;
}

void FakeMainWindow::LoadVideoServices(bool updatePresent)
{
    record(QStringLiteral("LoadVideoServices"), updatePresent);
}

void FakeMainWindow::GetLogonUser(QString &user)
{
    // With no name set the caller's string is left as it was, so any value it held before the call
    // survives.
    if (!LogonUser.isEmpty())
        user = LogonUser;
}

void FakeMainWindow::GetLogonDomain(QString &domain)
{
    if (!LogonDomain.isEmpty())
        domain = LogonDomain;
}

QString FakeMainWindow::AddLanguageParam(const QString &url) const
{
    // Continues an existing query or opens a new one. With Language "de", "page" becomes
    // "page?lng=de" and "page?id=3" becomes "page?id=3&lng=de".
    return url + (url.contains(u'?') ? QStringLiteral("&lng=") : QStringLiteral("?lng=")) + Language;
}

QString FakeMainWindow::LanguageText(TLanguageSection section, int id) const
{
    const QPair<int, int> key(int(section), id);
    // A missing text comes back as its own address: section 2, id 15 gives "2.15", so a test can
    // tell which text was asked for without filling the map. Testing with contains lets a text
    // stored as empty stay empty.
    return LanguageTexts.contains(key) ? LanguageTexts.value(key)
                                       : QString::number(int(section)) + u'.' + QString::number(id);
}

bool FakeMainWindow::RegisterGlobalHotKey(int id, int modifiers, int key)
{
    record(QStringLiteral("RegisterGlobalHotKey"), id, modifiers, key);
    // One answer for every id, so a test cannot let one key register and another fail without
    // changing the field between calls.
    return HotKeysRegister;
}

void FakeMainWindow::SetupProgressWindow(const QString &caption, const QString &label, bool countDown,
                                         int maximum)
{
    record(QStringLiteral("SetupProgressWindow"), caption, label, countDown, maximum);
}

void FakeMainWindow::SetProgressWindowPosition(int position)
{
    record(QStringLiteral("SetProgressWindowPosition"), position);
}

// Reads the test's fields and not the keyboard, so keys held on the machine running the tests have
// no influence.
bool FakeMainWindow::IsModifierKeyDown(TModifierKey key) const
{
    switch (key) {
    case TModifierKey::Alt:
        return AltHeld;
    case TModifierKey::Ctrl:
        return CtrlHeld;
    case TModifierKey::Shift:
        return ShiftHeld;
    }
    return false;
}

bool FakeMainWindow::OpenWithApplication(const QString &fileOrUrl, const QString &parameters)
{
    record(QStringLiteral("OpenWithApplication"), fileOrUrl, parameters);
    // Nothing is opened. The field decides whether the caller sees success or has to take its
    // failure path.
    return OpenSucceeds;
}

bool FakeMainWindow::BringToFront(QObject *window)
{
    record(QStringLiteral("BringToFront"), window);
    return InFront;
}

TOverwriteAnswer FakeMainWindow::AskOverwrite(const QString &text)
{
    record(QStringLiteral("AskOverwrite"), text);
    // With no answer queued the user is taken to cancel, so an unexpected question does not agree
    // to overwriting.
    return OverwriteAnswers.isEmpty() ? TOverwriteAnswer::Cancel : OverwriteAnswers.takeFirst();
}

QString FakeMainWindow::AskPassword(const QString &caption, const QString &text)
{
    record(QStringLiteral("AskPassword"), caption, text);
    // An empty queue gives an empty string, which the caller cannot tell from a queued empty
    // password.
    return PasswordAnswers.isEmpty() ? QString() : PasswordAnswers.takeFirst();
}
