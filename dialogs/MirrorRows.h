#pragma once

#include <QString>
#include <QtGlobal>

// One row of the add-download window's mirror list as sorting sees it: row 0 is the main URL.
struct TMirrorRow
{
    int Index = 0;
    QString URL;
    QString Proximity;
};

// The order of two rows by column (0 number, 1 URL, 2 proximity): negative, 0 or positive. Row 0 is
// equal to every row, and so is every row under column 0.
int CompareMirrorRows(const TMirrorRow &a, const TMirrorRow &b, int column);

// What the proximity column shows for a ping's answer.
QString PingProximityText(const QString &error, qint32 roundTripMs);
