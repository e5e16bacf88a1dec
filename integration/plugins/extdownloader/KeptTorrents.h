#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A torrent job as the plug-in keeps it: aria2c keeps no copy of a torrent handed over in a call, so the
// plug-in keeps one to add the job again, with its GID and folder, once aria2c lost it.
struct TKeptTorrent
{
    QString Gid;
    QString Folder;
    QByteArray Torrent;
};

// The kept jobs in store (a folder of the program's data folder, private to the user): "<GID>.torrent"
// beside "<GID>.folder", both 0600. False, and nothing kept, when the files cannot be written; an empty store
// (no data folder known) keeps nothing.
bool KeepTorrent(const QString &store, const TKeptTorrent &job);
void ForgetTorrent(const QString &store, const QString &gid);
QList<TKeptTorrent> KeptTorrents(const QString &store);
