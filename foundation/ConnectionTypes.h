#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// One row of "typeconn.cfg": what the program recommends for a kind of Internet connection.
struct TConnectionType
{
    QString Name;
    QString SpeedText; // "x KB/s", "a/b KB/s", "x MB/s"
    qint32 MaxSections = 0;
    qint32 MaxDownloads = 0;
    qint32 MinSectionSize = 0;
    qint32 AverageSpeedLimit = 0;
    qint32 AverageMaxSections = 0;
    qint32 SlowSpeedLimit = 0;
    qint32 SlowMaxSections = 0;
};

// Speed modes ("SpeedMode").
enum TSpeedMode : qint32
{
    SpeedModeUnlimited = 0,
    SpeedModeAverage = 1,
    SpeedModeSlow = 2,
    SpeedModeSmart = 3,
    SpeedModeManual = 4,
};

inline constexpr qint32 UnlimitedSpeed = 2147483647;
// ChannelSpeed before any connection type has been looked at.
inline constexpr qint32 InitialChannelSpeed = 7000;

// Texts of the first-run connection-type window, in the language the main window guessed.
struct TConnectionTypeWindowTexts
{
    QString Caption;
    QString Prompt; // the first entry of the connection-type list
    QString LanguageLabel;
};
TConnectionTypeWindowTexts ConnectionTypeWindowTexts(const QString &guessedLanguage);

// Reads the rows of the connection-types file, one per line, nine "#"-separated fields. A missing file
// gives no rows; a line with too few fields or a field that is not an integer is skipped.
QList<TConnectionType> LoadConnectionTypesFile(const QString &fileName);

// A row's name as the connection lists show it: a name of the shipped file's form, a kind and a line speed
// ("DSL or cable 8 Mbit/s"), put together from the language's texts (text gives the options form's text of
// an id) with the locale's decimal sign; any other name as the file writes it.
QString ShownConnectionTypeName(const QString &name, const std::function<QString(int id)> &text);

// The bandwidth in bytes per second that a row's speed text stands for. Numbers of "MB/s" are read
// locale-free, with "." or "," as the decimal point, so the shipped file reads alike everywhere.
qint32 ChannelSpeedFromText(const QString &speedText);

// Scale of the size at which a download's part buffers are flushed, by "ConnectionType"; 1.0 for a
// type without an entry.
double BufferFactor(qint32 connectionType);
