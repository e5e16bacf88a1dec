#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/TagStrings.h"

// The downloads outside the trash as the list file saved now holds them, one "address -> file (state)"
// line each, in the file's order; a line "not saved" when the save failed.
inline QStringList listFileRows(TDownloadFileList &list)
{
    if (!list.SaveToFile())
        return {QStringLiteral("not saved")};
    QFile file(list.ListPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("not saved")};
    const QString text = QString::fromUtf8(file.readAll());
    const auto value = [](const QString &record, const QString &tag) {
        const QRegularExpression pattern(u'<' + tag + QStringLiteral(">(.*?)</") + tag + u'>',
                                         QRegularExpression::DotMatchesEverythingOption);
        return XMLUnescape(pattern.match(record).captured(1));
    };
    QStringList rows;
    for (const QString &record : text.split(QStringLiteral("<DownloadFile>")).mid(1)) {
        if (value(record, QStringLiteral("NodeID")).toInt() == TReservedNodeID::Trash)
            continue;
        rows << QStringLiteral("%1 -> %2 (%3)")
                    .arg(value(record, QStringLiteral("URL")), value(record, QStringLiteral("FileName")),
                         value(record, QStringLiteral("State")));
    }
    return rows;
}
