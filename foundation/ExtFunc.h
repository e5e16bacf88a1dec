#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Shared text, path and file-name helpers. They never throw; on failure they return their input or an
// empty value as each one says. Folders end with one "/".

// --- Text ---

QString ReplaceFirst(const QString &text, const QString &oldText, const QString &newText);
// Replaces until oldText no longer occurs, so runs collapse completely. Nothing happens when text or
// oldText is empty or both texts are equal; a newText holding oldText is replaced in a single pass.
QString ReplaceAllRepeated(const QString &text, const QString &oldText, const QString &newText);
// Trims, then removes one enclosing pair of double or of single quotes.
QString UnquoteText(const QString &text);

// Conversions with the legacy DOS page (archive member names): bytes in, text out and back.
QString OemToAnsiStr(const QByteArray &oemText);
QByteArray AnsiToOemStr(const QString &text);

// Trims every line, drops empty and "//" lines and cuts a line at a later "//".
void StripCommentLines(QStringList &lines);

struct TIndexedAssignment
{
    QString Name;
    QString Value;
    int Index = -1; // -1 without brackets
};
// "Name[Index]=Value" or "Name=Value". Nothing without "=", with an empty name, or when the bracketed
// index is not an integer.
std::optional<TIndexedAssignment> ParseIndexedAssignment(const QString &line);

struct TJSONValue
{
    QString Value;
    bool IsList = false;
};
// A text search for the value of "name" in JSON text, not a parser: string, list, object or bare value,
// "\\" turned into "\", trimmed; stripQuotes removes an enclosing pair of double quotes.
TJSONValue GetJSONValue(const QString &name, const QString &json, bool stripQuotes);

// --- Paths and names ---

// The longest suffix the program appends to a download's file name, and the resulting cap on a name.
inline constexpr int LongestAddedSuffixBytes = 7; // ".QKF.gz"
inline constexpr int MaxFileNameBytes = 255 - LongestAddedSuffixBytes;
inline constexpr int MaxPathBytes = 4095 - LongestAddedSuffixBytes;

// Trimmed, doubled "/" collapsed, one trailing "/"; "" for "".
QString NormalizeDir(const QString &path);
// The name after the last "/" of a path, and the folder before it (with its "/"; "" without one).
QString ExtractFileName(const QString &path);
QString ExtractFilePath(const QString &path);
// NormalizeDir(dir) followed by the local date-time now in a Pascal date pattern.
QString DatedSubfolder(const QString &dir, const QString &dateFormat);

enum class TSpecialFolder
{
    UserProfile,
    AppData,
    LocalAppData,
    Documents,
    Desktop,
};
// The folder without a trailing "/", created when missing; "" on failure.
QString GetSpecialFolder(TSpecialFolder folder);

// Removes "/", "\", NUL, control characters and : * ? " < > |; "", "." and ".." become "noname"; caps the
// name at MaxFileNameBytes of UTF-8 on a character boundary, keeping a short extension. With keepFolder
// the part up to the last "/" stays as it is. An acceptable name comes back unchanged.
QString CleanFileName(const QString &name, bool keepFolder);
// A file name taken from outside (an address, a server's answer, a tag) cleaned as CleanFileName does, with
// each character that cannot be seen or turns the text around it kept as its escapes: the name never reads
// as another ("report%E2%80%AEfdp.exe", never a program that reads as a document).
QString CleanOutsideFileName(const QString &name);
// A folder path typed or stored by hand: "\" to "/", blanks before separators and doubled separators
// removed, : * ? " < > | and control characters deleted, no folder name ending in a dot.
QString CleanFolderPath(const QString &path);
// Deletes a middle part of path, marked by "...", so that path and otherPart together fit a full path.
QString ShortenPathMiddle(const QString &path, const QString &otherPart);
// Deletes a middle part of a file name, marked by "...", so that it fits MaxFileNameBytes.
QString ShortenNameMiddle(const QString &name);

// For a base name ending in "[K]": removes the bracket and returns K + 1 when that is above 1; else 1.
qint64 SplitCopyNumber(QString &baseName);
// fileName, or the first free name of the form base[N].ext; anything existing at a name takes it, and so does
// a name that taken says is taken.
QString MakeUniqueFileName(const QString &fileName, const std::function<bool(const QString &)> &taken = {});
// Removes a ".download" suffix; then, when acceptOptions, a "?<" part of the name moves into extra (the
// text after "?"). True when the suffix was there.
bool StripDownloadSuffix(QString &fileName, QString &extra, bool acceptOptions);

// The proposed download folder when none is set, created when missing.
QString GetDefaultSaveFolder(const QString &exeFolder);
// In portable mode, moves a path below the previous run's folder to the current one.
void RebasePortablePath(QString &path);
