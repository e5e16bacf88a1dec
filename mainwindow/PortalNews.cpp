/*
 * Fetches the portal's news list with a download of its own and turns the fetched file into a
 * stored ID, a headers file, a count and a tray notice. StartNewsCheck puts the last stored ID
 * into the request, and ProcessNewsFile, which has to run after that download has written its
 * file, stores the newer ID for the next request. The two meet in the temporary folder under one
 * fixed file name.
 */
#include "mainwindow/PortalNews.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/NewsFile.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/FileOps.h"
#include "foundation/Numbers.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "integration/MyBaloonHint.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"

namespace {

const QString NewsFileName = QStringLiteral("lastnews.xml");
const QString HeadersFileName = QStringLiteral("lastnews.txt");
const QString LastNewsIDName = QStringLiteral("lastnewsid");
constexpr qint32 NewsNodeID = 70006;
constexpr int NoticeHeaders = 5;
constexpr qsizetype NoticeLength = 256;

// A file that cannot be opened gives no lines. Text mode turns CR LF into a plain line feed, so
// the lines carry no trailing CR.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

} // namespace

TPortalNews::TPortalNews(TMainForm &form) : form(form) {}

TPortalNews::~TPortalNews() = default;

void TPortalNews::StartNewsCheck(bool automatic)
{
    form.AutoUpdateCheck = automatic;
    // Assigning the new download destroys the one of the previous check.
    NewsDownload = std::make_unique<TDownloadFileData>(-1, nullptr, form.ProgrammOptions.get(), true);
    const QString folder = AppContext().TempDir;
    // The old list goes first; otherwise a download that fails would leave it to be read a second
    // time as fresh news.
    QFile::remove(folder + NewsFileName);
    // A missing or non-numeric setting counts as 0. With 412 stored, the address ends in
    // "412.news".
    const qint32 lastID = parseInt32Strict(form.Settings->ReadSetting(LastNewsIDName)).value_or(0);
    TDownloadProperties values;
    values.URL = PortalSite().PortalNewsURL + QString::number(lastID) + QStringLiteral(".news");
    values.SaveDir = folder;
    values.SaveAs = NewsFileName;
    values.Comment = NewsFileComment;
    NewsDownload->ApplyProperties(values);
    NewsDownload->Start();
}

void TPortalNews::ProcessNewsFile()
{
    // These three run before the file is read, so a missing or empty list also counts as a
    // finished check.
    form.ProgrammOptions->LastNewsDateTime = Clock().Now();
    form.OptionsSavePending = true;
    form.Tick->NewsCheckAttempts = 0;
    const QString folder = AppContext().TempDir;
    const QStringList lines = fileLines(folder + NewsFileName);
    QStringList headers;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // The ID is taken from the first line alone: for lines with the IDs 57, 56 and 55, 57 is
        // stored. One that is missing, not a number or not above 0 leaves the stored ID as it is.
        const qint32 id = parseInt32Strict(GetTagValue(lines[index], QStringLiteral("id")).trimmed()).value_or(0);
        if (id > 0 && index == 0)
            form.Settings->WriteSetting(LastNewsIDName, QString::number(id));
        if (const QString header = GetTagValue(lines[index], QStringLiteral("header")); !header.isEmpty())
            headers.append(header);
    }
    // A list without news says nothing new: the count, the headers and the notice stay.
    if (headers.isEmpty())
        return;
    // QSaveFile replaces the old headers on commit, so a failed write leaves them in place. The
    // failure is just logged; the count and the notice still follow.
    QSaveFile file(folder + HeadersFileName);
    const QByteArray kept = (headers.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || !CommitWhole(file, kept))
        qWarning("The news headers could not be kept: %s", qPrintable(file.errorString()));
    form.NewsText = headers.join(u'\n').trimmed();
    SetNewsCount(int(headers.size()));
    if (form.ProgrammOptions->BaloonTrayLastNews)
        showNewsNotice(headers);
}

void TPortalNews::showNewsNotice(const QStringList &headers)
{
    QString text;
    int last = 0;
    // Each line adds "- " and a line end, four characters, to the text. After a first header of
    // 100 characters the text has 104, so a second one of 152 still passes (256) and one of 153
    // ends the loop.
    for (int index = 0; index < std::min<int>(NoticeHeaders, int(headers.size())); ++index) {
        // The first header shows however long it is; a further one only while the text stays short.
        if (index > 0 && text.size() + headers[index].size() > NoticeLength)
            break;
        text += QStringLiteral("- ") + headers[index] + QStringLiteral("\r\n");
        last = index;
    }
    // The number passed grows with the headers shown: 10 for one, 34 for five.
    if (form.BalloonHint)
        form.BalloonHint->ShowTextNotice(text.trimmed(), 10 + 6 * last, false);
}

void TPortalNews::SetNewsCount(int count)
{
    // The setting and the form's count are written even when the tree or its news node does not
    // exist. The captions are refreshed last, once the node holds the new count.
    form.Settings->WriteSetting(QStringLiteral("lastnewscount"), QString::number(count));
    form.NewsCount = count;
    if (TMyNode *node = form.Categories() ? form.Categories()->FindNode(NewsNodeID) : nullptr)
        node->ItemCount = count;
    form.CategoryView->RefreshTreeCaptions();
}
