#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A torrent job as the plug-in keeps it: aria2c keeps no copy of a torrent handed over in a call, so the
// plug-in keeps one to add the job again, with its GID and folder, once aria2c lost it.
struct TKeptTorrent
{
    QString Gid;
    QString Folder;
    QByteArray Torrent;
    QDateTime SeenComplete; // when its data were first reported whole; invalid until then
};

// The kept jobs in store (a folder of the program's data folder, private to the user): "<GID>.torrent"
// beside "<GID>.folder" (and "<GID>.complete" once complete), all 0600. False, and nothing kept, when the
// files cannot be written; an empty store (no data folder known) keeps nothing.
bool KeepTorrent(const QString &store, const TKeptTorrent &job);
void ForgetTorrent(const QString &store, const QString &gid);
// Notes, once, that the kept job gid has all of its data: aria2c keeps no control file of a complete job to
// tell that by. Nothing for a job not kept.
void NoteTorrentComplete(const QString &store, const QString &gid);
QList<TKeptTorrent> KeptTorrents(const QString &store);
