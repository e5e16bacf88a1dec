#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TProgrammOptions;

// One proxy of the list as read from its record line, with the defaults for missing fields.
struct TProxyEntry
{
    QString Server{};
    qint32 Port = 3128;
    QString User{};
    QString Password{};
    qint32 ProxyType = 0; // 0 HTTP, 1 HTTP(S) CONNECT, 2 SOCKS4, 3 SOCKS5, 4 FTP
    bool NoCache = true;
    bool PassiveFTP = false;
};

// The tag values of one record line as texts, as the proxy editor shows and takes them.
struct TProxyRecordTexts
{
    QString ID{};
    QString Server{};
    QString Port{};
    QString User{};
    QString Password{};
    QString Type{};
    QString NoCache{};
    QString Pasv{};
};

// The record line of one proxy, as the proxy editor stores it in TProxyList::Records. Texts holding
// markup characters are escaped, and the line then carries a mark telling readers to unescape them.
QString BuildProxyRecordLine(qint32 ID, const TProxyEntry &Entry);
QString BuildProxyRecordLine(const TProxyRecordTexts &Texts);
// The value of Tag in a record line, unescaped when the line is marked escaped; "" when missing.
QString ProxyRecordValue(const QString &Line, const QString &Tag);

// How the proxy file read at start-up.
enum class TProxyFileStatus
{
    Ok,      // read (or converted from an older form)
    Missing, // no file yet
    // The file is neither a known form nor readable (another seed, damage, an I/O error). It is left
    // as it is; the first save moves it aside instead of replacing it.
    Unrecognised,
};

// The user's proxy servers, each with an id that options, site rules and downloads refer to; one
// record line per proxy, stored scrambled in "plsh.dat".
class TProxyList
{
public:
    // Loads FileName, converting older forms. A conversion from the oldest form re-points the proxy
    // options at the converted entries and saves them (when Options is given).
    explicit TProxyList(const QString &FileName, TProgrammOptions *Options = nullptr);

    // Appends Line, which the caller built with id NextID, and advances NextID.
    void AddRecord(const QString &Line);
    // False when the file could not be written.
    bool Save();

    bool GetProxy(qint32 ID, TProxyEntry &Entry) const;
    qint32 GetProxyType(qint32 ID) const;
    qint32 GetIDAt(qsizetype Index) const;
    qsizetype IndexOfID(qint32 ID) const;
    QString GetDisplayText(qint32 ID) const;
    void FillDisplayList(QStringList &Strings) const;
    bool MoveUp(qsizetype Index);
    bool MoveDown(qsizetype Index);

    qint32 NextID = 1;
    QString FileName;
    QStringList Records;
    TProxyFileStatus LoadStatus = TProxyFileStatus::Missing;

private:
    void load(TProgrammOptions *options);
    bool convertOldestForm(const QStringList &lines, TProgrammOptions *options);
};
