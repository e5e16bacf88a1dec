#include "KeptTorrents.h"

#include <QDir>
#include <QFile>

#include "OwnerOnlyFile.h"
#include "platform/PrivateFolder.h"

namespace {

const QString TorrentSuffix = QStringLiteral(".torrent");
const QString FolderSuffix = QStringLiteral(".folder");

QByteArray content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool KeepTorrent(const QString &store, const TKeptTorrent &job)
{
    if (store.isEmpty())
        return false;
    const QString base = store + job.Gid;
    // The folder first: a torrent without its folder is never added again.
    const bool kept = PreparePrivateFolder(store) == TPrivateFolderState::Ready &&
                      WriteOwnerOnlyFile(base + FolderSuffix, job.Folder.toUtf8()) &&
                      WriteOwnerOnlyFile(base + TorrentSuffix, job.Torrent);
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
}

QList<TKeptTorrent> KeptTorrents(const QString &store)
{
    QList<TKeptTorrent> jobs;
    if (store.isEmpty())
        return jobs;
    const QStringList torrents = QDir(store).entryList({u'*' + TorrentSuffix}, QDir::Files);
    for (const QString &name : torrents) {
        const QString gid = name.chopped(TorrentSuffix.size());
        const QString folder = QString::fromUtf8(content(store + gid + FolderSuffix));
        const QByteArray torrent = content(store + name);
        if (!folder.isEmpty() && !torrent.isEmpty())
            jobs.append({gid, folder, torrent});
    }
    return jobs;
}
