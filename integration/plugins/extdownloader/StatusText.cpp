/*
 * Turns the JSON that aria2.tellStatus returns into the program's tagged status text. StatusKeys
 * names the fields to request, and StatusText, JobName and JobComplete read from the answer, so a
 * field they newly use must be added to StatusKeys as well. The functions keep no state, and
 * absent fields come out as empty text or zero.
 */
#include "StatusText.h"

#include <QDir>

#include "foundation/TagStrings.h"

namespace {

// A missing key or a value that is not a string gives an empty string.
QString field(const QJsonObject &status, const QString &key)
{
    return status.value(key).toString();
}

QString jobElements(const QString &id, const QString &gid)
{
    return XMLTextElement(QStringLiteral("id"), id) + XMLTextElement(QStringLiteral("extdid"), gid);
}

} // namespace

QJsonArray StatusKeys()
{
    return {QStringLiteral("gid"),           QStringLiteral("status"),        QStringLiteral("totalLength"),
            QStringLiteral("completedLength"), QStringLiteral("uploadLength"), QStringLiteral("downloadSpeed"),
            QStringLiteral("uploadSpeed"),   QStringLiteral("numSeeders"),    QStringLiteral("connections"),
            QStringLiteral("followedBy"),    QStringLiteral("errorCode"),     QStringLiteral("errorMessage"),
            QStringLiteral("bittorrent"),    QStringLiteral("files"),         QStringLiteral("dir")};
}

// Takes the name from the torrent's metadata when there is one, and otherwise derives it from the
// first file's path relative to the job's folder. Empty when neither yields a name.
QString JobName(const QJsonObject &status)
{
    const QString torrentName = status.value(QStringLiteral("bittorrent"))
                                    .toObject()
                                    .value(QStringLiteral("info"))
                                    .toObject()
                                    .value(QStringLiteral("name"))
                                    .toString();
    if (!torrentName.isEmpty())
        return torrentName;
    // first() of an empty array is an undefined value, which passes through the chain as an empty
    // string.
    const QString path =
        status.value(QStringLiteral("files")).toArray().first().toObject().value(QStringLiteral("path")).toString();
    // Cleaning drops a trailing separator, so that the prefix test and the offset below count
    // exactly one.
    const QString dir = QDir::cleanPath(field(status, QStringLiteral("dir")));
    // The added slash keeps "/home/u/dl2/x" from counting as inside "/home/u/dl".
    if (path.isEmpty() || !path.startsWith(dir + u'/'))
        return {};
    // With dir "/home/u/dl" (10 characters) and path "/home/u/dl/Show/e1.mkv", mid(11) gives
    // "Show/e1.mkv" and its first section is "Show".
    return path.mid(dir.size() + 1).section(u'/', 0, 0);
}

QString StatusText(const QString &id, const QString &gid, const QJsonObject &status)
{
    const QString name = JobName(status);
    const QString followedBy = status.value(QStringLiteral("followedBy")).toArray().first().toString();
    // aria2c sends its numbers as strings; going through toLongLong makes a missing or malformed
    // one "0" instead of an empty element.
    const auto number = [&](const QString &tag, const QString &key) {
        return XMLTextElement(tag, QString::number(field(status, key).toLongLong()));
    };
    return jobElements(id, gid) +
           XMLTextElement(QStringLiteral("status"), field(status, QStringLiteral("status"))) +
           XMLTextElement(QStringLiteral("name"), name) +
           XMLTextElement(QStringLiteral("nameu"), QStringLiteral("u8:") + name) +
           number(QStringLiteral("size"), QStringLiteral("totalLength")) +
           number(QStringLiteral("downloadedSize"), QStringLiteral("completedLength")) +
           number(QStringLiteral("uploadLength"), QStringLiteral("uploadLength")) +
           number(QStringLiteral("downloadSpeed"), QStringLiteral("downloadSpeed")) +
           number(QStringLiteral("uploadSpeed"), QStringLiteral("uploadSpeed")) +
           number(QStringLiteral("numSeeders"), QStringLiteral("numSeeders")) +
           number(QStringLiteral("numConnections"), QStringLiteral("connections")) +
           XMLTextElement(QStringLiteral("followedBy"), followedBy) +
           XMLTextElement(QStringLiteral("errorMessage"), field(status, QStringLiteral("errorMessage"))) +
           XMLTextElement(QStringLiteral("errorCode"), field(status, QStringLiteral("errorCode")));
}

bool JobComplete(const QJsonObject &status)
{
    // The total must be above zero, because a job whose length is not known yet reports 0 of 0. An
    // "active" job with 700 of 700 bytes counts as complete.
    const qint64 total = field(status, QStringLiteral("totalLength")).toLongLong();
    return field(status, QStringLiteral("status")) == u"complete" ||
           (total > 0 && field(status, QStringLiteral("completedLength")).toLongLong() == total);
}

QString MissingJobText(const QString &id, const QString &gid)
{
    return jobElements(id, gid) + XMLTextElement(QStringLiteral("status"), QStringLiteral("error")) +
           XMLTextElement(QStringLiteral("errorMessage"), QStringLiteral("GIDnotExist"));
}
