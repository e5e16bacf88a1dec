/*
 * Keeps torrent jobs on disk as up to three files per GID, so that they can be listed again later.
 * The ".torrent" file is what makes a job exist: KeepTorrent writes it last, ForgetTorrent removes
 * it first, and KeptTorrents lists by it. The ".complete" file is an empty marker whose
 * modification time carries the moment of completion.
 */
#include "KeptTorrents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "OwnerOnlyFile.h"
#include "platform/PrivateFolder.h"

namespace {

const QString TorrentSuffix = QStringLiteral(".torrent");
const QString FolderSuffix = QStringLiteral(".folder");
const QString CompleteSuffix = QStringLiteral(".complete");

QByteArray content(const QString &path)
{
    // An unreadable file and an empty one give the same empty result, which KeptTorrents treats as
    // a job not kept.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool KeepTorrent(const QString &store, const TKeptTorrent &job)
{
    if (store.isEmpty())
        return false;
    // Plain concatenation, so store must end with a separator: "/d/kept/" and "ab12" give
    // "/d/kept/ab12.torrent".
    const QString base = store + job.Gid;
    // A job added again under its GID has fetched nothing yet as far as this store knows.
    QFile::remove(base + CompleteSuffix);
    // The folder first: a torrent without its folder is never added again.
    const bool kept = PreparePrivateFolder(store) == TPrivateFolderState::Ready &&
                      WriteOwnerOnlyFile(base + FolderSuffix, job.Folder.toUtf8()) &&
                      WriteOwnerOnlyFile(base + TorrentSuffix, job.Torrent);
    // Clears whatever part was written, including files of an earlier job under the same GID.
    if (!kept)
        ForgetTorrent(store, job.Gid);
    return kept;
}

void ForgetTorrent(const QString &store, const QString &gid)
{
    if (store.isEmpty())
        return;
    QFile::remove(store + gid + TorrentSuffix);
    QFile::remove(store + gid + FolderSuffix);
    QFile::remove(store + gid + CompleteSuffix);
}

void NoteTorrentComplete(const QString &store, const QString &gid)
{
    // An existing marker is left alone, since rewriting it would move its time, and with it
    // SeenComplete, to a later report.
    const QString base = store + gid;
    if (!store.isEmpty() && QFileInfo(base + TorrentSuffix).isFile() &&
        !QFileInfo::exists(base + CompleteSuffix))
        WriteOwnerOnlyFile(base + CompleteSuffix, {});
}

QList<TKeptTorrent> KeptTorrents(const QString &store)
{
    QList<TKeptTorrent> jobs;
    if (store.isEmpty())
        return jobs;
    const QStringList torrents = QDir(store).entryList({u'*' + TorrentSuffix}, QDir::Files);
    for (const QString &name : torrents) {
        // "ab12.torrent" less the 8 characters of the suffix gives the GID "ab12".
        const QString gid = name.chopped(TorrentSuffix.size());
        const QString folder = QString::fromUtf8(content(store + gid + FolderSuffix));
        const QByteArray torrent = content(store + name);
        const QFileInfo complete(store + gid + CompleteSuffix);
        if (!folder.isEmpty() && !torrent.isEmpty())
            jobs.append({gid, folder, torrent, complete.isFile() ? complete.lastModified() : QDateTime()});
    }
    return jobs;
}
