// What a moved download leaves behind: its file date, description files, history entry and read mark.
#include "downloads/DownloadFileData.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>

#include "downloads/HistoryFileList.h"
#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int MaxDateTokens = 6;

// Up to six blank-separated tokens; blanks between tokens count once.
QStringList dateTokens(const QString &text)
{
    QStringList tokens;
    QString rest = text.trimmed();
    while (!rest.isEmpty() && tokens.size() < MaxDateTokens) {
        const qsizetype blank = rest.indexOf(u' ');
        tokens << (blank < 0 ? rest : rest.left(blank));
        rest = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    }
    return tokens;
}

// The token's number when it lies in [low, high], else 0.
int numberIn(const QStringList &tokens, qsizetype index, int low, int high)
{
    if (index < 0 || index >= tokens.size())
        return 0;
    bool ok = false;
    const int value = tokens.at(index).toInt(&ok);
    return ok && value >= low && value <= high ? value : 0;
}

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
    const int year = firstNumberIn(tokens, {3, 1, 2}, 1900, 2099);
    qsizetype monthIndex = -1;
    int month = 0;
    for (qsizetype i = 0; i < tokens.size() && !month; ++i)
        if ((month = MonthFromName(tokens.at(i))))
            monthIndex = i;
    if (!year || !month)
        return 0;
    const int day = firstNumberIn(tokens, {monthIndex - 1, monthIndex + 1}, 1, 31);
    QTime time(0, 0);
    for (const QString &token : tokens)
        if (token.contains(u':')) {
            time = timeFromToken(token);
            break;
        }
    const QDateTime utc(QDate(year, month, day), time.isValid() ? time : QTime(0, 0), Qt::UTC);
    return utc.isValid() ? toDateTimeValue(utc) : 0;
}

QString dateTimeText(TDateTime value)
{
    return QLocale().toString(fromDateTimeValue(value), QLocale::ShortFormat);
}

} // namespace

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
    QString path = FileName;
    if (path.isEmpty() && !extdid.isEmpty())
        path = GetLocalPath(true);
    if (path.isEmpty() && !extdfilename.isEmpty())
        path = SaveDir + CleanFileName(QString::fromUtf8(extdfilename.toLatin1()), true);
    if (path.isEmpty())
        return;
    const QString txtPath = path + QStringLiteral(".txt");
    const QString description = QStringLiteral("Description: ") + Comment;
    QStringList lines;
    if (UpdateOnly) {
        QFile old(txtPath);
        if (!old.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        for (const QString &line : QString::fromUtf8(old.readAll()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("Description:")))
                break;
            lines << line;
        }
        while (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        lines << description;
    } else {
        if (Options && Options->UseTXTDescriptionFileOnly && Comment.trimmed().isEmpty())
            return;
        lines = {QStringLiteral("Name: ") + (extdfilename.isEmpty() ? GetFileName() : extdfilename),
                 QStringLiteral("URL: ") + URLWithoutUserInfo(URL),
                 QStringLiteral("Size: ") + QString::number(Size),
                 QStringLiteral("Create time: ") + dateTimeText(Date),
                 QStringLiteral("Complete time: ") + dateTimeText(dateTimeValueNow()),
                 QStringLiteral("Referer: ") + Referer,
                 description};
    }
    QSaveFile file(txtPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (file.commit() && !UpdateOnly)
        Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Created description file: ") + txtPath);
}

void TDownloadFileData::writeHistory(const QString &path, qint64 size)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const QString url = URLWithoutUserInfo(URL);
    if (THistoryInterface *history = window->HistoryFile())
        history->AddItem(path, url, Comment, size, Date);
    window->AddHistoryRow(path, url, Comment, size, Date, dateTimeValueNow());
}

// A moved download: the file date, descriptions, link lists, history and read mark.
void TDownloadFileData::recordCompletion(const QString &target)
{
    // TODO: report the download to the statistics when CanReportToTop allows it (ReportToTop).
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
    const bool userFacing = !Hidden && pdvvid == 0;
    if (userFacing && Options && Options->UseTXTDescriptionFile)
        WriteTxtDescription(false);
    // TODO: fetch a finished page's images (ExtractPageImages) and import a finished playlist file
    // (ImportPlaylistFile) once the continuations exist.
    IMainWindowServices *window = AppContext().MainWindow;
    if (window && target.endsWith(QStringLiteral(".urls"), Qt::CaseInsensitive))
        window->QueueListImport(target);
    if (ImgSrcForID > 0 || !userFacing)
        return;
    if (Options && Options->UseHistory)
        writeHistory(FileName, Size);
    if (Options && Options->IUseUnreadReadMark) {
        NotRead = true;
        updateRow(true);
    }
}
