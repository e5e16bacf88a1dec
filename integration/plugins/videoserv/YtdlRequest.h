#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The value of the first "<key>value</key>" in text; empty when there is none.
QString TagValue(const QString &text, const QString &key);
QString Tag(const QString &key, const QString &value);

// What the program asks of one call, read from its parameter text.
struct TYtdlRequest
{
    QString DownloadId;
    QString VideoFormatId; // needItag
    QString AudioFormatId; // needItag1
    int VideoQuality = 0;
    QString VideoFormat; // mp4, flv, webm or empty
    bool SixtyFrames = false;
    QString StampFormat; // the resolution stamp, "%1" standing for the height; empty: none
    QString ToolFile;
    QString TempDir; // with a trailing "/"
    QString Proxy;
    QString SaveTo;
    QString SaveExt;
    QStringList SubtitleLanguages;

    static TYtdlRequest FromParameters(const QString &parameters);
    // The yt-dlp format selector: the formats asked for, else the quality's best, else the best there is.
    QString FormatSelector() const;
    // The program to run: ytDlFileName when it names an executable file, else yt-dlp on the PATH; empty
    // when there is neither.
    QString ToolProgram() const;
    // The child's environment: the proxy, with its password, stays off the command line.
    QProcessEnvironment ToolEnvironment() const;
};

// Letters, digits, "_" and "-" only: a value of the program's that goes into an option of the tool (a format
// id, a language) cannot become anything else there.
bool IsPlainWord(const QString &text);
// Only http and https addresses are handed to yt-dlp or back to the program.
bool IsWebAddress(const QString &url);
// A page's address as yt-dlp fetches it: escaped like any web address, with its login in clear, as yt-dlp
// sends what it finds there without unescaping it. Empty when it is no web address, or when its login
// would change where yt-dlp reads the address's host.
struct TToolAddress
{
    QString Address;
    QString Login; // as written in Address, "@" included; empty without one
};
TToolAddress ToolAddress(const QString &url);
// yt-dlp's description of a page (its JSON) with the login taken out of every text in it, as written and
// escaped: the runs after the first work from it, so that no request of theirs names the login (yt-dlp
// quotes the page's address as their Referer) or sends it anywhere.
QByteArray DescriptionWithoutLogin(const QByteArray &description, const QString &login);
// The options every run starts with: no configuration of the user's, no playlists, ffmpeg when known.
QStringList BaseArguments(const QString &ffmpeg);
// A literal path as yt-dlp's output template: its "%" would start a field.
QString LiteralOutputTemplate(const QString &path);
// name cleaned as a file name: no folder separators, control or reserved characters; "noname" for nothing.
QString CleanName(const QString &name);
