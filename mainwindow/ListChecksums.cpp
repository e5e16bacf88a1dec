/*
 * Computes a digest of the list's selected file on a worker thread and brings the result back to
 * the window. Run checks the selection, the file on disk and the size question, start launches the
 * thread, and digestReady, queued back to this object's own thread, releases the worker and then
 * copies or compares the digest. The worker pointer doubles as the busy flag, so a second Run
 * returns at once until digestReady has cleared it. The stop flag is shared with the thread and is
 * set by the destructor alone.
 */
#include "mainwindow/ListChecksums.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QThread>
#include <QTreeView>
#include <cmath>

#include "widgets/DialogPickers.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/FileDigest.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "widgets/WindowHelpers.h"

namespace {

QString digestName(TListChecksums::TCommand command)
{
    switch (command) {
    case TListChecksums::ShowSHA1:
        return QStringLiteral("SHA1");
    case TListChecksums::ShowSHA256:
        return QStringLiteral("SHA256");
    default:
        return QStringLiteral("MD5");
    }
}

} // namespace

int ChecksumMinutes(qint64 size, bool md5)
{
    // At 1 GiB this is 1024 / 10 / 60, about 1.71, so MD5 names 2 minutes. The SHA digests get
    // 1.71 / 6 + 0.5, about 0.78, which rounds to 1 where the bare sixth would round to 0.
    const double minutes = double(size) / 1024 / 1024 / 10 / 60;
    return int(std::nearbyint(md5 ? minutes : minutes / 6 + 0.5));
}

QString ChecksumQuestion(const QString &md5Text, const QString &digestName, qint64 size)
{
    const bool md5 = digestName == QLatin1String("MD5");
    QString text = md5Text;
    if (!md5)
        text.replace(QStringLiteral("MD5"), digestName);
    return text.replace(QStringLiteral("%1"), QString::number(ChecksumMinutes(size, md5)));
}

TListChecksums::TListChecksums(TMainForm &form) : form(form) {}

TListChecksums::~TListChecksums()
{
    // A QThread must not be destroyed while it runs, and the thread's function uses this object,
    // so the wait has to come before the members go.
    if (worker) {
        stop->store(true);
        worker->wait();
    }
}

void TListChecksums::Run(TCommand command)
{
    if (worker)
        return;
    guardedStep("List keys", "checksum", [&] {
        const QString path = selectedFile();
        if (path.isEmpty())
            return;
        const QFileInfo file(path);
        // A history record can outlive its file, and a folder is refused here too.
        if (!file.isFile()) {
            form.ShowMessageBox({.Icon = MessageBoxError,
                                 .Caption = form.MainText(13052),
                                 .Text = form.MainText(14211).replace(QStringLiteral("%1"), path),
                                 .CountdownSeconds = 30});
            return;
        }
        if (confirmLargeFile(command, file.size()))
            start(command, path);
    });
}

// The history record's file, or a finished download's.
QString TListChecksums::selectedFile() const
{
    const TDownloadListView &view = *form.DownloadView;
    const int row = view.SelectedRow();
    if (row < 0)
        return {};
    // A row past the end of HistoryRows gives a default record and so an empty path, which Run
    // ignores without a message.
    if (form.CategoryView->IsHistoryView())
        return view.HistoryRows.value(row).FileName;
    const TDownloadFileData *download =
        form.DownloadList ? form.DownloadList->FindByID(view.DownloadRows->RowDownloadID(row)) : nullptr;
    // A download in another state, or one no longer in the list, gives an empty path as well.
    return download && download->State == StateDownloaded ? download->FileName : QString();
}

// The file's own size tells how long the reading takes, whatever the record says.
bool TListChecksums::confirmLargeFile(TCommand command, qint64 size)
{
    if (size < LargeChecksumFileSize)
        return true;
    // Any answer but YES drops the command before a thread is made.
    return form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                .Caption = form.MainText(13054),
                                .Text = ChecksumQuestion(form.MainText(12195), digestName(command), size),
                                .CountdownSeconds = 30,
                                .Buttons = QStringLiteral("YES NO"),
                                .DefaultButton = QStringLiteral("NO")}) == MessageBoxYes;
}

void TListChecksums::start(TCommand command, const QString &path)
{
    // Each run gets a flag of its own, and the thread's function holds a share of it, so the flag
    // lives as long as the reading may look at it.
    stop = std::make_shared<std::atomic_bool>(false);
    hourglass = std::make_unique<WaitCursor>();
    QPointer<TListChecksums> guard(this);
    worker.reset(QThread::create([this, guard, command, path, stop = stop] {
        // The MD5 is put in lower case because digestReady lowers the typed value before it
        // compares the two.
        const QString digest = command == ShowSHA1   ? FileDigest(path, QCryptographicHash::Sha1, stop.get())
                               : command == ShowSHA256 ? FileDigest(path, QCryptographicHash::Sha256, stop.get())
                                                       : MD5OfFile(path, stop.get()).toLower();
        // The destructor waits for this thread, so the window is still there to take the call.
        QMetaObject::invokeMethod(
            this,
            [guard, command, path, digest] {
                if (guard)
                    guard->digestReady(command, path, digest);
            },
            Qt::QueuedConnection);
    }));
    worker->start();
}

void TListChecksums::digestReady(TCommand command, const QString &path, const QString &digest)
{
    // The queued call can arrive while the thread is still leaving its function, so its end is
    // awaited before the QThread is destroyed.
    worker->wait();
    worker.reset();
    hourglass.reset();
    // An empty digest ends the command without a message, but only after the worker and the wait
    // cursor were released, so the next command can start.
    if (digest.isEmpty())
        return;
    guardedStep("List keys", "checksum result", [&] {
        // CopyMD5 and both SHA commands share this path: the digest goes to the clipboard and is
        // shown.
        if (command != CompareMD5) {
            form.SetClipboardText(digest);
            showResult(MessageBoxInformation, form.MainText(12196).replace(QStringLiteral("%1"), digest));
            return;
        }
        const QString name = QFileInfo(path).fileName();
        const QString prompt = form.MainText(12191)
                                   .replace(QStringLiteral("%1"), name)
                                   .replace(QStringLiteral("%2"), digest) +
                               QStringLiteral("\n\n") + form.MainText(12192);
        QString answer;
        if (!form.Pickers().InputQuery(&form, form.MainText(12190), prompt, answer) || answer.isEmpty())
            return;
        // Blanks around the typed value and the case of its letters do not count as a difference.
        const bool same = answer.trimmed().toLower() == digest;
        showResult(same ? MessageBoxInformation : MessageBoxWarning,
                   form.MainText(same ? 12193 : 12194).replace(QStringLiteral("%1"), name));
    });
}

void TListChecksums::showResult(int icon, const QString &text)
{
    form.ShowMessageBox({.Icon = icon, .Caption = form.MainText(12190), .Text = text, .CountdownSeconds = 30});
}
