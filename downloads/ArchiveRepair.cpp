/*
 * Turns a finished archive with damaged byte ranges back into a partial download, so that just
 * those ranges are fetched again. The user is asked first; then the file is renamed to its partial
 * name, a trailer listing received and missing stretches is written behind the data, and the
 * download is queued. That order matters, because the trailer has to be in place before the queue
 * picks the file up. Where the server cannot resume, the whole file is queued afresh instead.
 */
#include <QFile>
#include <QMutexLocker>

#include "downloads/DownloadFileData.h"
#include "downloads/ZipContents.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

constexpr int QuestionCaptionID = 13054;
constexpr int WarningCaptionID = 13053;
constexpr int RepairQuestionID = 14252;
constexpr int RefetchQuestionID = 14253;
constexpr int RenameFailedID = 20017;
constexpr int ArchiveRepairQuestionSeconds = 60;
constexpr int RenameFailedSeconds = 30;

int ask(IMainWindowServices &window, const QString &text)
{
    TMessageBox box;
    box.Icon = MessageBoxQuestion;
    box.Caption = window.LanguageText(TLanguageSection::GeneralMessages, QuestionCaptionID);
    box.Text = text;
    box.Buttons = QStringLiteral("YES NO");
    box.DefaultButton = QStringLiteral("YES");
    box.CountdownSeconds = ArchiveRepairQuestionSeconds;
    return window.ShowMessageBox(box);
}

// Every stretch before a damaged range counts as received, every damaged range as still to fetch.
TPartArray repairParts(const std::vector<TZIPErrorEntry> &ranges, qint64 size)
{
    // Each part holds its start, the end of its received data and its own end. With size 1000 and
    // damage at 200-300 and 600-700 the parts are 0/200/300, 300/600/700 and 700/1000/1000. The
    // ranges must be ascending and must not overlap.
    TPartArray parts{};
    qint64 previousEnd = 0;
    size_t next = 0;
    for (const TZIPErrorEntry &range : ranges) {
        parts[next++] = {previousEnd, range.Start, range.End, 0};
        previousEnd = range.End;
    }
    // Intact data after the last range needs a part of its own; damage reaching the end of the
    // file leaves none.
    if (previousEnd < size)
        parts[next] = {previousEnd, size, size, 0};
    return parts;
}

bool appendTrailer(const QString &path, qint64 dataEnd, const QByteArray &trailer)
{
    QMutexLocker lock(&DownloadFilesLock());
    QFile file(path);
    // ReadWrite keeps the existing data, which WriteOnly alone would truncate. The resize cuts off
    // anything left behind the new trailer.
    return file.open(QIODevice::ReadWrite) && file.seek(dataEnd) && file.write(trailer) == trailer.size() &&
           file.resize(dataEnd + trailer.size()) && file.flush();
}

} // namespace

void TDownloadFileData::RepairDamagedArchive(std::vector<TZIPErrorEntry> Ranges)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window || Ranges.empty())
        return;
    // Counted before merging, so the question names the damaged entries as they were reported.
    const QString found = QString::number(Ranges.size());
    const qint64 total = MergeDamagedRanges(Ranges);
    if (ResumeMode == ResumeNotSupported) {
        const QString text =
            FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, RefetchQuestionID), found);
        if (ask(*window, text) != MessageBoxYes)
            return;
        Size = 0;
        DownloadTime = 0;
        SetFileName(QString());
        CheckExistingFile = false;
        Queue(false);
        return;
    }
    if (ResumeMode != ResumeSupported)
        return;

    // Whole percent, rounded down: 1500 damaged bytes of 200000 show as 0.
    const QString percent = QString::number(Size > 0 ? total * 100 / Size : 0);
    const QString text = FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, RepairQuestionID),
                                        found, FormatThousands(total), percent);
    if (ask(*window, text) != MessageBoxYes)
        return;
    const QString partial = FileName + PartialFileSuffix;
    // QFile::rename does not overwrite, so an existing partial file also ends here, with the
    // archive untouched.
    if (!QFile::rename(FileName, partial)) {
        TMessageBox box;
        box.Icon = MessageBoxWarning;
        box.Caption = window->LanguageText(TLanguageSection::GeneralMessages, WarningCaptionID);
        box.Text = FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, RenameFailedID),
                                  FileName, partial);
        box.CountdownSeconds = RenameFailedSeconds;
        window->ShowMessageBox(box);
        return;
    }
    const QByteArray trailer = EncodeTrailer(repairParts(Ranges, Size), URLWithoutUserInfo(URL).trimmed().toUtf8());
    if (!appendTrailer(partial, Size, trailer)) {
        // Without its trailer the file would be taken for a new download and overwritten.
        QFile::resize(partial, Size);
        QFile::rename(partial, FileName);
        Log(0, TLogKind::Error, QStringLiteral("The damaged parts could not be marked in ") + partial);
        return;
    }
    // Just the intact bytes count as downloaded: 1000 with 200 damaged gives 800.
    DownloadedSize = Size - total;
    Queue(false);
}
