#include "FetchDriver.h"

#include <QFile>
#include <optional>

#include "transfer/PartialFileTrailer.h"

qint64 lastSample(QProcess &process, qint64 &last)
{
    while (process.canReadLine()) {
        const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
        if (fields.size() > 2 && fields[0] == "sample")
            last = fields[2].toLongLong();
    }
    return last;
}

qint64 printedFigure(const QByteArray &output, QByteArrayView name)
{
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2 && fields[0] == name)
            return fields[1].toLongLong();
    }
    return -1;
}

qint64 trailerClaimedBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 length = file.size();
    file.seek(qMax<qint64>(0, length - MaxTrailerBytes));
    const std::optional<TTrailer> trailer = ParseTrailer(file.readAll(), length);
    if (!trailer)
        return -1;
    qint64 claimed = 0;
    for (const TPart &part : trailer->Parts)
        claimed += part.Position - part.Start;
    return claimed;
}
