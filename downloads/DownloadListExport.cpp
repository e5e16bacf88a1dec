/*
 * Writes downloads to a text file or to an HTML page built from a template. Both exports select
 * their records through exportedRecords, turn them into one string and hand it to SaveExportFile.
 * They return the number of downloads written, so 0 can mean an empty selection as well as a
 * failure; WriteError is filled only when the writing failed. Records without a parsed address are
 * left out of both.
 */
#include "downloads/DownloadListExport.h"

#include <QFile>
#include <QSaveFile>
#include <QLocale>
#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"

namespace {

// These two markers enclose the part of the template that is repeated for each download.
const QString BlockStart = QStringLiteral("<!--{Download Start}-->");
const QString BlockEnd = QStringLiteral("<!--{Download End}-->");

// An export is shared freely: the addresses in it never carry a login.
QString parsedURLText(const TDownloadFileData &record)
{
    // An empty result also tells exportedRecords to drop the record.
    return record.ParsedURL ? URLWithoutUserInfo(record.ParsedURL->URL) : QString();
}

// The marker that comes first in the table and occurs in the path after its first character decides.
enum class TTextLineForm
{
    Comment,
    Referer,
    Name,
    SaveDir,
    Plain
};

TTextLineForm textLineForm(const QString &fileName)
{
    static const std::pair<const char *, TTextLineForm> markers[] = {{".txtd", TTextLineForm::Comment},
                                                                     {".txtr", TTextLineForm::Referer},
                                                                     {".txtn", TTextLineForm::Name},
                                                                     {".txts", TTextLineForm::SaveDir}};
    for (const auto &[marker, form] : markers) {
        // The match must lie past index 0: "list.txtr" has its marker at 4 and selects Referer,
        // while a bare ".txtr" stays Plain. The comparison is case-sensitive.
        if (fileName.indexOf(QLatin1String(marker)) > 0)
            return form;
    }
    return TTextLineForm::Plain;
}

QString textLine(TDownloadFileData &record, TTextLineForm form)
{
    const QString url = parsedURLText(record);
    const QString separator = QStringLiteral("; ");
    switch (form) {
    case TTextLineForm::Comment:
        // Line breaks of the \r\n kind become spaces, as the export gives each download one line.
        return url + separator + record.Comment.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    case TTextLineForm::Referer:
        return url + separator + URLWithoutUserInfo(record.Referer);
    case TTextLineForm::Name:
        return url + separator + record.GetFileName();
    case TTextLineForm::SaveDir:
        return url + separator + record.SaveDir;
    case TTextLineForm::Plain:
        break;
    }
    return url;
}

QString categoryName(qint32 nodeID)
{
    const IMainWindowServices *mainWindow = AppContext().MainWindow;
    const TMyNodeList *categories = mainWindow ? mainWindow->Categories() : nullptr;
    const TMyNode *node = categories ? categories->FindNode(nodeID) : nullptr;
    // A missing window, category list or node all lead to an empty name, so the row is still
    // written.
    return node ? node->Name : QString();
}

// Values go into the page as text, so that a name or comment cannot break or script it.
QString htmlRow(const QString &block, TDownloadFileData &record)
{
    QString row;
    // The empty string before the comment is the download date, so that placeholder is blanked.
    FillExportTemplate(block, record.GetFileName().toHtmlEscaped(), parsedURLText(record).toHtmlEscaped(),
                       QString::number(record.Size), categoryName(record.NodeID).toHtmlEscaped(),
                       record.GetTargetPath().toHtmlEscaped(),
                       ExportDateTimeText(fromDateTimeValue(record.Date)).toHtmlEscaped(), QString(),
                       record.Comment.toHtmlEscaped(), row);
    return row;
}

} // namespace

QString ExportDateTimeText(const QDateTime &moment)
{
    const QLocale locale;
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    // A time of exactly midnight counts as no time, and the date stands alone.
    if (moment.time() != QTime(0, 0))
        text += u' ' + locale.toString(moment.time(), QLocale::LongFormat);
    return text;
}

bool SaveExportFile(const QString &fileName, QString text, QString *error)
{
    // Reduces \r\n to \n first, then expands every \n. Without the first step an existing \r\n
    // would end up as \r\r\n; with it, "a\r\nb\nc" gets \r\n in both places.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
    // leaves an earlier file in place.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly) && CommitWhole(file, text.toUtf8()))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// Found says that the template could be opened, Cut that both markers were there in the right
// order. Without Cut the three parts stay empty.
TExportTemplate ReadExportTemplate()
{
    TExportTemplate parts;
    QFile file(AppContext().ProgramDir + QStringLiteral("html.htm"));
    if (!file.open(QIODevice::ReadOnly))
        return parts;
    parts.Found = true;
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype start = page.indexOf(BlockStart);
    const qsizetype end = page.indexOf(BlockEnd);
    parts.Cut = start >= 0 && end >= start;
    if (parts.Cut) {
        parts.Head = page.left(start);
        // The block keeps both markers. With the start at 100 and the end marker, 21 characters
        // long, at 300, it takes 221 characters and the tail begins at 321.
        parts.Block = page.mid(start, end + BlockEnd.size() - start);
        parts.Tail = page.mid(end + BlockEnd.size());
    }
    return parts;
}

QString FillExportPage(QString page, const QString &listName, qsizetype count)
{
    // Each placeholder is filled once, at its first occurrence in the page.
    page = ReplaceFirst(page, QStringLiteral("{Export Date}"),
                        ExportDateTimeText(QDateTime::currentDateTime()).toHtmlEscaped());
    page = ReplaceFirst(page, QStringLiteral("{List Name}"), listName.toHtmlEscaped());
    return ReplaceFirst(page, QStringLiteral("{Number Downloads}"), QString::number(count));
}

// Values are inserted as given, so htmlRow escapes them beforehand. Each call fills one
// occurrence, which is why the address is replaced twice: a template can use {url} in two places.
void FillExportTemplate(const QString &Template, const QString &Name, const QString &URL, const QString &Size,
                        const QString &Category, const QString &SaveTo, const QString &AddDate,
                        const QString &DownloadDate, const QString &Description, QString &Row)
{
    Row = ReplaceFirst(Template, QStringLiteral("{name}"), Name);
    Row = ReplaceFirst(Row, QStringLiteral("{url}"), URL);
    Row = ReplaceFirst(Row, QStringLiteral("{url}"), URL);
    Row = ReplaceFirst(Row, QStringLiteral("{size}"), Size);
    Row = ReplaceFirst(Row, QStringLiteral("{category}"), Category);
    Row = ReplaceFirst(Row, QStringLiteral("{saveto}"), SaveTo);
    Row = ReplaceFirst(Row, QStringLiteral("{add date}"), AddDate);
    Row = ReplaceFirst(Row, QStringLiteral("{download date}"), DownloadDate);
    Row = ReplaceFirst(Row, QStringLiteral("{description}"), Description);
}

std::optional<QList<qint32>> ParseDownloadIDs(const QString &IDs)
{
    TDownloadIDList list = ReadDownloadIDs(IDs);
    // An incomplete reading rejects the whole list, so an export does not quietly proceed with
    // part of what was asked for.
    if (!list.Complete)
        return std::nullopt;
    return list.IDs;
}

// An empty IDs means the whole list without the trash, in the order of Items. Named ids keep their
// own order and may include trashed downloads; ids not found are dropped, and a list that cannot
// be read in full gives nullopt. The pointers still belong to Items and must not outlive their
// records.
std::optional<QList<TDownloadFileData *>> TDownloadFileList::exportedRecords(const QString &IDs)
{
    QList<TDownloadFileData *> records;
    if (IDs.isEmpty()) {
        for (const auto &record : Items) {
            if (!isInTrash(*record) && !parsedURLText(*record).isEmpty())
                records << record.get();
        }
        return records;
    }
    const auto ids = ParseDownloadIDs(IDs);
    if (!ids)
        return std::nullopt;
    for (const qint32 id : *ids) {
        TDownloadFileData *record = FindByID(id);
        if (record && !parsedURLText(*record).isEmpty())
            records << record;
    }
    return records;
}

qint32 TDownloadFileList::ExportText(const QString &FileName, const QString &IDs, QString *WriteError)
{
    const TTextLineForm form = textLineForm(FileName);
    const auto records = exportedRecords(IDs);
    if (!records)
        return 0;
    QStringList lines;
    for (TDownloadFileData *record : *records)
        lines << textLine(*record, form);
    // Runs after the lines have been built, so the record pointers are no longer needed if
    // scheduling changes the list. An export of the whole list does not schedule.
    if (!IDs.isEmpty())
        Schedule(false, NoPreferredID);
    // The last line gets a line break too, while an empty selection still writes an empty file.
    if (!SaveExportFile(FileName, lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n', WriteError))
        return 0;
    return qint32(lines.size());
}

qint32 TDownloadFileList::ExportHtml(const QString &FileName, const QString &IDs, QString *WriteError)
{
    const TExportTemplate page = ReadExportTemplate();
    if (!page.Found)
        return 0;
    const auto records = exportedRecords(IDs);
    if (!records)
        return 0;
    // The page is joined first and its date, list name and count are filled in afterwards, so
    // those placeholders may stand in the head or the tail.
    QString output = page.Head;
    for (TDownloadFileData *record : *records)
        output += htmlRow(page.Block, *record);
    output += page.Tail;
    const IMainWindowServices *mainWindow = AppContext().MainWindow;
    // The list's name is the menu caption: its key letter's mark is no part of a page title.
    const QString listName =
        mainWindow ? WithoutMnemonic(mainWindow->LanguageText(TLanguageSection::MainMenu, 11012)) : QString();
    if (!SaveExportFile(FileName, FillExportPage(output, listName, records->size()), WriteError))
        return 0;
    return qint32(records->size());
}
