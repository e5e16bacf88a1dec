// What a moved download leaves behind: its file date, description files, history entry and read mark.
#include "downloads/DownloadFileData.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>

#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"

namespace {

// A date such as "Sun, 06 Nov 1994 08:49:37 GMT" has exactly six tokens; whatever follows the
// sixth is dropped.
constexpr int MaxDateTokens = 6;
constexpr int RunQuestionID = 20140;
const QString DescriptIonName = QStringLiteral("descript.ion");

// A name as "descript.ion" holds it: in quotes when it has a blank.
QString descriptIonName(const QString &name)
{
    // The name ends at the first blank in a line of the list, so a name with blanks needs the
    // quotes. UpdateDescriptIon searches with this same form, and a change here would make it miss
    // lines already written.
    return name.contains(u' ') ? u'"' + name + u'"' : name;
}

// The text on one line: line breaks become blanks.
QString oneLine(const QString &text)
{
    // The pair goes first, so that a Windows line break becomes one blank and not two.
    QString line = ReplaceAllRepeated(text, QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

// Up to six blank-separated tokens; blanks between tokens count once.
QStringList dateTokens(const QString &text)
{
    QStringList tokens;
    QString rest = text.trimmed();
    while (!rest.isEmpty() && tokens.size() < MaxDateTokens) {
        const qsizetype blank = rest.indexOf(u' ');
        tokens << (blank < 0 ? rest : rest.left(blank));
        // Trimming the rest after each cut keeps a run of blanks from producing empty tokens,
        // which would shift the positions httpFileDate relies on.
        rest = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    }
    return tokens;
}

// The token's number when it lies in [low, high], else 0.
int numberIn(const QStringList &tokens, qsizetype index, int low, int high)
{
    // The index may be out of range: httpFileDate asks for the token before the month, which is -1
    // when the month comes first.
    if (index < 0 || index >= tokens.size())
        return 0;
    bool ok = false;
    const int value = tokens.at(index).toInt(&ok);
    // The whole token must be a number: "06" gives 6, while "Sun," and "08:49:37" give 0.
    return ok && value >= low && value <= high ? value : 0;
}

// The order is the order of preference. 0 can stand for "none found" because the ranges asked for
// start above it.
int firstNumberIn(const QStringList &tokens, std::initializer_list<qsizetype> order, int low, int high)
{
    for (const qsizetype index : order)
        if (const int value = numberIn(tokens, index, low, high))
            return value;
    return 0;
}

// "hh:mm:ss" and its shorter forms; a part that is no number stays 0.
QTime timeFromToken(const QString &token)
{
    // "08:49:37" splits into hour 8, minute 49 and second 37. With "08:49" there is no second
    // colon, so two characters are taken as the minute and the seconds stay 0. The caller passes a
    // token that has a colon.
    const qsizetype first = token.indexOf(u':');
    const int hour = token.left(first).toInt();
    QString rest = token.mid(first + 1);
    const qsizetype second = rest.indexOf(u':');
    const int minute = (second < 0 ? rest.left(2) : rest.left(second)).toInt();
    rest = second < 0 ? rest.mid(2) : rest.mid(second + 1);
    const int secs = rest.size() >= 2 ? rest.left(2).toInt() : 0;
    return QTime(hour, minute, secs);
}

// The date of an HTTP "Last-Modified" text in local time; 0 without a month name or a year.
TDateTime httpFileDate(const QString &text)
{
    const QStringList tokens = dateTokens(text);
    // In "Sun, 06 Nov 1994 08:49:37 GMT" the year is at index 3. Index 1 and then 2 are tried for
    // shorter texts; the range keeps a day number from passing as a year.
    const int year = firstNumberIn(tokens, {3, 1, 2}, 1900, 2099);
    qsizetype monthIndex = -1;
    int month = 0;
    // The loop ends at the first token that names a month, so month and monthIndex belong to the
    // same token.
    for (qsizetype i = 0; i < tokens.size() && !month; ++i)
        if ((month = MonthFromName(tokens.at(i))))
            monthIndex = i;
    if (!year || !month)
        return 0;
    // The day stands beside the month: "06 Nov" is found before it, "Nov 06" after it. With
    // neither, day is 0, the QDate is invalid and the function returns 0.
    const int day = firstNumberIn(tokens, {monthIndex - 1, monthIndex + 1}, 1, 31);
    QTime time(0, 0);
    for (const QString &token : tokens)
        if (token.contains(u':')) {
            time = timeFromToken(token);
            break;
        }
    // A time out of range, such as 25:00:00, falls back to midnight so that the date itself is
    // still used. The zone token is not read: the text counts as UTC, as HTTP dates are given in
    // GMT.
    const QDateTime utc(QDate(year, month, day), time.isValid() ? time : QTime(0, 0), Qt::UTC);
    return utc.isValid() ? toDateTimeValue(utc) : 0;
}

QString dateTimeText(TDateTime value)
{
    return QLocale().toString(fromDateTimeValue(value), QLocale::ShortFormat);
}

} // namespace

// 0 means that no date is known: no text, no parsed address, another protocol or a text that does
// not parse. recordCompletion then leaves the file's date alone.
TDateTime TDownloadFileData::ServerFileDate() const
{
    if (LastModified.isEmpty() || !ParsedURL)
        return 0;
    const QString protocol = ParsedURL->Protocol.toLower();
    if (protocol == u"ftp") {
        // The FTP transfer stores the listing's date in the fixed form; older lists hold the locale's.
        if (const auto fixed = parseFixedDateTime(LastModified))
            return *fixed;
        const QDateTime local = QLocale().toDateTime(LastModified, QLocale::ShortFormat);
        return local.isValid() ? toDateTimeValue(local) : 0;
    }
    if (protocol == u"http" || protocol == u"https")
        return httpFileDate(LastModified);
    return 0;
}

QString TDownloadFileData::GetLocalPath(bool AllowFolder) const
{
    // A download with an extdid is looked up by its save name first, and may be a folder if the
    // caller allows it. SaveDir and SaveAs are joined as they stand, so SaveDir must end with its
    // separator. An empty result means that nothing fitting was found on disk.
    if (!extdid.isEmpty()) {
        const QString path = SaveDir + SaveAs;
        const QFileInfo info(path);
        if (!SaveAs.isEmpty() && (info.isFile() || (AllowFolder && info.isDir())))
            return path;
    }
    if (extdfilename.isEmpty() && !FileName.isEmpty() && IsPlainFile(FileName))
        return FileName;
    return {};
}

// The description file beside the download: its lines name the file, where it came from and when.
void TDownloadFileData::WriteTxtDescription(bool UpdateOnly)
{
    // The sources are tried in order: the download's own file, then what GetLocalPath finds for an
    // external download, then ExternalPath. The description's name is that path with ".txt" added,
    // so "clip.mp4" gets "clip.mp4.txt".
    QString path = FileName;
    if (path.isEmpty() && !extdid.isEmpty())
        path = GetLocalPath(true);
    if (path.isEmpty())
        path = ExternalPath(QString());
    if (path.isEmpty())
        return;
    const QString txtPath = path + QStringLiteral(".txt");
    const QString description = QStringLiteral("Description: ") + Comment;
    const QFileInfo existing(txtPath);
    // The link test has to stand beside exists(), which follows links and reports false for one
    // whose target is gone.
    if (existing.isSymLink() || (existing.exists() && !IsOwnDescriptionFile(txtPath))) {
        Log(DownloadLogOwner, TLogKind::Error,
            QStringLiteral("Description file not written, the file there is not the program's: ") + txtPath);
        return;
    }
    QStringList lines;
    // An update keeps the lines above "Description:" and replaces everything from there on, since
    // a comment may run over several lines. It needs a file that is already there and creates
    // none.
    if (UpdateOnly) {
        QFile old(txtPath);
        if (!old.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        for (const QString &line : QString::fromUtf8(old.readAll()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("Description:")))
                break;
            lines << line;
        }
        // The text ends with a line break, so the split leaves an empty last entry when there was
        // no description line. It is removed to keep a gap from forming before the new one.
        while (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        lines << description;
    } else {
        // This applies to new files only; an update may still write an empty description after the
        // user cleared the comment.
        if (Options && Options->UseTXTDescriptionFileOnly && Comment.trimmed().isEmpty())
            return;
        // The description must stay last, because an update drops whatever follows it. The
        // addresses go in without their login.
        lines = {QStringLiteral("Name: ") + (extdfilename.isEmpty() ? GetFileName() : extdfilename),
                 QStringLiteral("URL: ") + URLWithoutUserInfo(URL),
                 QStringLiteral("Size: ") + QString::number(Size),
                 QStringLiteral("Create time: ") + dateTimeText(Date),
                 QStringLiteral("Complete time: ") + dateTimeText(dateTimeValueNow()),
                 QStringLiteral("Referer: ") + URLWithoutUserInfo(Referer),
                 description};
    }
    QSaveFile file(txtPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    if (CommitWhole(file, (lines.join(u'\n') + u'\n').toUtf8()) && !UpdateOnly)
        Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Created description file: ") + txtPath);
}

// The download's line in its folder's "descript.ion", the list of descriptions that file managers show.
void TDownloadFileData::UpdateDescriptIon(const QString &OldName)
{
    const QString path = GetTargetPath();
    const QString file = QFileInfo(path).path() + u'/' + DescriptIonName;
    const QString name = descriptIonName(extdfilename.isEmpty() ? ExtractFileName(path) : extdfilename);
    const QString comment = Comment.trimmed();
    // An external download without a comment is described by the page it came from. The comment is
    // put on one line because an entry of the list is one line.
    const QString description =
        !extdid.isEmpty() && comment.isEmpty() && !Referer.isEmpty() ? URLWithoutUserInfo(Referer) : oneLine(comment);
    const QString url = URLWithoutUserInfo(ParsedURL ? ParsedURL->URL : URL);
    const QString line = description.isEmpty()
                             ? name + QStringLiteral(" [") + url + u']'
                             : name + u' ' + description + QStringLiteral(" [") + url + u']';
    const bool oem = Options && Options->UseOEMForDescriptIonFile;

    QStringList lines;
    QString lineBreak = QStringLiteral("\n");
    QFile old(file);
    if (old.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = old.readAll();
        const QString text = oem ? OemToAnsiStr(bytes) : QString::fromUtf8(bytes);
        // The file keeps its own kind of line break: one "\r\n" anywhere makes it the separator
        // for both splitting and joining. A new file gets "\n".
        if (text.contains(QStringLiteral("\r\n")))
            lineBreak = QStringLiteral("\r\n");
        lines = text.split(lineBreak);
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }
    // The blank after the name keeps "a.mp4" from matching the line of "a.mp4.part". After a
    // rename the line is found under the old name and replaced in place. An empty prefix would
    // match any line, hence the test for it in the search.
    const QString oldPrefix = OldName.isEmpty() ? QString() : descriptIonName(OldName) + u' ';
    const auto own = std::find_if(lines.begin(), lines.end(), [&](const QString &entry) {
        return entry.startsWith(name + u' ') || entry.startsWith(name + u'\t') ||
               (!oldPrefix.isEmpty() && entry.startsWith(oldPrefix));
    });
    if (own != lines.end())
        *own = line;
    else
        lines << line;
    const QString text = lines.join(lineBreak) + lineBreak;
    // Replaced as a whole: a failed write keeps every other file's description.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !CommitWhole(out, oem ? AnsiToOemStr(text) : text.toUtf8()))
        return;
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Updated descript.ion file: ") + file);
}

void TDownloadFileData::ReportToTop()
{
    IIntegrationServices *plugins = AppContext().Integration;
    if (plugins && CanReportToTop(false))
        plugins->QueueQKTopReport(ID);
}

void TDownloadFileData::CompletionNotice(bool ShowDialog, bool ShowBalloon)
{
    IIntegrationServices *plugins = AppContext().Integration;
    if (ShowBalloon && plugins && Options && Options->BaloonTrayDownloadComplete) {
        // "All done" needs both its option and a list with nothing downloading; a download without
        // a list counts as the last one.
        const bool allDone = !(List && List->AnyDownloading) && Options->BaloonTrayAllDownloadComplete;
        plugins->ShowCompletedNotice(ID, allDone);
    }
    if (ShowDialog && Options && Options->ShowDownloadCompleteDialog && !CoreState().ScheduledRunActive)
        ShowCompleteDialog(GetFileName(), CleanFileName(GetTargetPath(), true), GetCurrentURL(), Size);
}

void TDownloadFileData::CompleteExternalDownload()
{
    // This is the counterpart of recordCompletion for downloads with an extdid; others are left
    // untouched.
    if (extdid.isEmpty())
        return;
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Complete download in External Downloader"));
    if (Options && Options->UseTXTDescriptionFile)
        WriteTxtDescription(false);
    if (Options && Options->UseHistory) {
        QString path = GetLocalPath(true);
        // With nothing found on disk, History still gets the path the external file name suggests.
        if (path.isEmpty())
            path = SaveDir + extdfilename;
        writeHistory(path, Size);
    }
    if (Options && Options->IUseUnreadReadMark) {
        NotRead = true;
        updateRow(true);
    }
    markListModified();
    if (Options && Options->UseUpdateDescriptIonFile)
        UpdateDescriptIon(QString());
    IMainWindowServices *window = AppContext().MainWindow;
    if (window && Options && Options->UseAntivirusCheckingWhenDownload)
        window->RunAntivirus(GetLocalPath(false));
    CloseProgressWindow();
    tellCompleted(true, true);
    NotifyTaskPlugin(StateDownloaded);
    // Deletion comes last, after the notices and the plug-in had their use of the record. Nothing
    // may touch a member after it. Downloads in a category that updates itself are kept.
    if (Options && Options->IAutomaticallyDeleteDownloaded && List) {
        const TMyNodeList *categories = window ? window->Categories() : nullptr;
        if (!(categories && categories->IsAutoUpdateNode(NodeID)))
            List->DeleteByIDs(QString::number(ID) + u' ', true, false); // may free this record
    }
}

// Run arguments may come from a plug-in, a list file or a program-made download as well as from the user,
// so the file is opened only after the user agreed, every time.
void TDownloadFileData::RunAfterDownload()
{
    if (aropt.isEmpty())
        return;
    // The arguments are taken out before any check, so they serve once at most: portable mode, a
    // missing window or a refusal discards them too.
    const QString arguments = std::exchange(aropt, QString());
    IMainWindowServices *window = AppContext().MainWindow;
    if (AppContext().PortableMode || !window)
        return;
    TMessageBox box =
        DownloadQuestionBox(*window, RunQuestionID, 30, QStringLiteral("YES NO"), QStringLiteral("NO"));
    // The question shows the file and its arguments, so the user sees what would be run.
    box.Text = FormatTemplate(box.Text, FileName, arguments);
    if (window->ShowMessageBox(box) == MessageBoxYes)
        window->RunFile(FileName, arguments);
}

void TDownloadFileData::writeHistory(const QString &path, qint64 size)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const QString url = URLWithoutUserInfo(GetCopyURL(true));
    if (THistoryInterface *history = window->HistoryFile())
        history->AddItem(path, url, Comment, size, Date);
    window->AddHistoryRow(path, url, Comment, size, Date, dateTimeValueNow());
}

// The download's record in History names oldPath: it takes the download's file and size instead.
void TDownloadFileData::renameHistory(const QString &oldPath)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window || !Options || !Options->UseHistory)
        return;
    // The address is built just as in writeHistory, since the record is looked up by it together
    // with the old path.
    const QString url = URLWithoutUserInfo(GetCopyURL(true));
    if (THistoryInterface *history = window->HistoryFile())
        history->ReplaceFile(url, oldPath, FileName, Size);
    window->ReplaceHistoryRow(url, oldPath, FileName, Size);
}

// A moved download: the file date, descriptions, a page's images, link lists, history and read mark.
// False when the download went on as a stream instead.
bool TDownloadFileData::recordCompletion(const QString &target)
{
    ReportToTop();
    if (stodt == 1)
        stodt = 0;
    if (Options && Options->UseFileDateTimeFromServer) {
        const TDateTime date = ServerFileDate();
        if (date > 0) {
            SetFileDateTime(target, date);
            Log(DownloadLogOwner, TLogKind::Information,
                QStringLiteral("Set file date from server (") + dateTimeText(date) + u')');
        }
    }
    // Hidden downloads and those with a pdvvid get no description file, History entry or read
    // mark.
    const bool userFacing = !Hidden && pdvvid == 0;
    if (userFacing && Options && Options->UseTXTDescriptionFile)
        WriteTxtDescription(false);
    // A file fetched as a page's image carries that page's ID in ImgSrcForID and so does not start
    // a search of its own. On success FileName may name the rewritten page while target keeps the
    // old path, which is why History below is given FileName.
    if (Options && Options->UseGetImgSrcForTextHtmlFiles && ContentType == u"text/html" && !Hidden &&
        VideoPageError.isEmpty() && ImgSrcForID < 0 && ExtractPageImages())
        Completion->NoticeDialog = false;
    // This comes before History and the read mark, because a playlist that goes on as a stream is
    // not finished yet and its file is already removed.
    if (continueAsStream(target))
        return false;
    IMainWindowServices *window = AppContext().MainWindow;
    if (window && target.endsWith(QStringLiteral(".urls"), Qt::CaseInsensitive))
        window->QueueListImport(target);
    if (ImgSrcForID > 0 || !userFacing)
        return true;
    // A video saved as mp3 goes into History once the converter has said which file it became.
    if (Options && Options->UseHistory && !convertsToMp3(FileName))
        writeHistory(FileName, Size);
    if (Options && Options->IUseUnreadReadMark) {
        NotRead = true;
        updateRow(true);
    }
    return true;
}

// A finished playlist: a list of further playlists goes to the import, one of media entries is a stream
// that the video tool fetches under this download. True when it does.
bool TDownloadFileData::continueAsStream(const QString &target)
{
    const QString lower = target.toLower();
    if (!lower.endsWith(QStringLiteral(".m3u")) && !lower.endsWith(QStringLiteral(".m3u8")))
        return false;
    // The import also returns false when the parser found no entries, so such a playlist is tried
    // as a stream as well. After a successful import the playlist remains an ordinary finished
    // download.
    if (ImportPlaylistFile())
        return false;
    if (IsPlainFile(FileName))
        QFile::remove(FileName);
    if (Transfer)
        Transfer->SetState(StateDownloaded);
    // The mark is set before queueing, so that the new run already finds it. The caller must then
    // stop recording the completion.
    uytdl = 1;
    Queue(true);
    return true;
}
