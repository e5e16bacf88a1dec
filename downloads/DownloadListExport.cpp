#include "downloads/DownloadListExport.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"

namespace {

const QString BlockStart = QStringLiteral("<!--{Download Start}-->");
const QString BlockEnd = QStringLiteral("<!--{Download End}-->");

// An export is shared freely: the addresses in it never carry a login.
QString parsedURLText(const TDownloadFileData &record)
{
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

// The user's short date and long time; the date alone at exactly midnight.
QString displayDateTime(const QDateTime &moment)
{
    const QLocale locale;
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() != QTime(0, 0))
        text += u' ' + locale.toString(moment.time(), QLocale::LongFormat);
    return text;
}

QString categoryName(qint32 nodeID)
{
    const IMainWindowServices *mainWindow = AppContext().MainWindow;
    const TMyNodeList *categories = mainWindow ? mainWindow->Categories() : nullptr;
    const TMyNode *node = categories ? categories->FindNode(nodeID) : nullptr;
    return node ? node->Name : QString();
}

// Values go into the page as text, so that a name or comment cannot break or script it.
QString htmlRow(const QString &block, TDownloadFileData &record)
{
    QString row;
    FillExportTemplate(block, record.GetFileName().toHtmlEscaped(), parsedURLText(record).toHtmlEscaped(),
                       QString::number(record.Size), categoryName(record.NodeID).toHtmlEscaped(),
                       record.GetTargetPath().toHtmlEscaped(),
                       displayDateTime(fromDateTimeValue(record.Date)).toHtmlEscaped(),
                       record.Comment.toHtmlEscaped(), row);
    return row;
}

bool saveText(const QString &fileName, QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0 && file.flush();
}

} // namespace

void FillExportTemplate(const QString &Template, const QString &Name, const QString &URL, const QString &Size,
                        const QString &Category, const QString &SaveTo, const QString &AddDate,
                        const QString &Description, QString &Row)
{
    Row = ReplaceFirst(Template, QStringLiteral("{name}"), Name);
    Row = ReplaceFirst(Row, QStringLiteral("{url}"), URL);
    Row = ReplaceFirst(Row, QStringLiteral("{url}"), URL);
    Row = ReplaceFirst(Row, QStringLiteral("{size}"), Size);
    Row = ReplaceFirst(Row, QStringLiteral("{category}"), Category);
    Row = ReplaceFirst(Row, QStringLiteral("{saveto}"), SaveTo);
    Row = ReplaceFirst(Row, QStringLiteral("{add date}"), AddDate);
    Row = ReplaceFirst(Row, QStringLiteral("{download date}"), QString());
    Row = ReplaceFirst(Row, QStringLiteral("{description}"), Description);
}

std::optional<QList<qint32>> ParseDownloadIDs(const QString &IDs)
{
    TDownloadIDList list = ReadDownloadIDs(IDs);
    if (!list.Complete)
        return std::nullopt;
    return list.IDs;
}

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

qint32 TDownloadFileList::ExportText(const QString &FileName, const QString &IDs)
{
    const TTextLineForm form = textLineForm(FileName);
    const auto records = exportedRecords(IDs);
    if (!records)
        return 0;
    QStringList lines;
    for (TDownloadFileData *record : *records)
        lines << textLine(*record, form);
    if (!IDs.isEmpty())
        Schedule(false, NoPreferredID);
    if (!saveText(FileName, lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n'))
        return 0;
    return qint32(lines.size());
}

qint32 TDownloadFileList::ExportHtml(const QString &FileName, const QString &IDs)
{
    QFile templateFile(AppContext().ProgramDir + QStringLiteral("html.htm"));
    if (!templateFile.open(QIODevice::ReadOnly))
        return 0;
    const QString page = QString::fromUtf8(templateFile.readAll());
    const qsizetype start = page.indexOf(BlockStart);
    const qsizetype end = page.indexOf(BlockEnd);
    const bool cut = start >= 0 && end >= 0 && end >= start;
    const QString head = cut ? page.left(start) : QString();
    const QString block = cut ? page.mid(start, end + BlockEnd.size() - start) : QString();
    const QString tail = cut ? page.mid(end + BlockEnd.size()) : QString();

    const auto records = exportedRecords(IDs);
    if (!records)
        return 0;
    QString output = head;
    for (TDownloadFileData *record : *records)
        output += htmlRow(block, *record);
    output += tail;
    const IMainWindowServices *mainWindow = AppContext().MainWindow;
    const QString listName = mainWindow ? mainWindow->LanguageText(TLanguageSection::MainMenu, 11012) : QString();
    output = ReplaceFirst(output, QStringLiteral("{Export Date}"),
                          displayDateTime(QDateTime::currentDateTime()).toHtmlEscaped());
    output = ReplaceFirst(output, QStringLiteral("{List Name}"), listName.toHtmlEscaped());
    output = ReplaceFirst(output, QStringLiteral("{Number Downloads}"), QString::number(records->size()));
    if (!saveText(FileName, output))
        return 0;
    return qint32(records->size());
}
