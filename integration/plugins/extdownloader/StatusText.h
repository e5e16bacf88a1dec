#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The keys the plug-in asks aria2.tellStatus for.
QJsonArray StatusKeys();
// The job's name: the torrent's single file or top folder, else its first file's first component.
QString JobName(const QJsonObject &status);
// The program's status text of download id's job gid from aria2c's tellStatus result; every text value
// is escaped, since names and messages come from the torrent's metadata and from aria2c.
QString StatusText(const QString &id, const QString &gid, const QJsonObject &status);
// Whether all of the job's data are there: complete, or seeding what it fetched.
bool JobComplete(const QJsonObject &status);
// The status text of a job aria2c does not know.
QString MissingJobText(const QString &id, const QString &gid);
