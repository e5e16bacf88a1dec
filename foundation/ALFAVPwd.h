#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// Keyless scramblers that keep a few stored values out of plain sight: obfuscation, not encryption.
// Writer and reader must use the same seed; each default below is what files and settings written with
// the built-in values rely on, so a stored seed setting must default to it.

inline constexpr quint32 DefaultProxyListSeed = 0x2F6B91C4u;
inline constexpr quint32 DefaultDownloadUserSeed = 0x51D3A7E2u;
inline constexpr quint32 DefaultDownloadPasswordSeed = 0x7C0E4B19u;
inline constexpr quint32 DefaultFavouriteUserSeed = 0x3A95F06Du;
inline constexpr quint32 DefaultFavouritePasswordSeed = 0x64B82E37u;
inline constexpr quint32 DefaultAlphabetSeed = 0x0001D4C1u;

// Writes text as UTF-8, each byte XOR-ed with the seeded stream; the file has no header and is created
// readable by the user only (such files hold logins). False when the file cannot be written.
bool WriteScrambledFile(const QString &fileName, const QString &text, quint32 seed);

enum class TScrambledFileStatus
{
    Ok,
    Missing,
    Unreadable,
    // The bytes do not unscramble to text: another seed, another format or a damaged file. Callers
    // report it and leave the file alone.
    NotDecodable,
};

struct TScrambledFileContent
{
    TScrambledFileStatus status = TScrambledFileStatus::Missing;
    QString text; // empty unless status is Ok
};

// The text of the file, with whether it was missing, unreadable or not decodable (the text empty then).
TScrambledFileContent readScrambledFileChecked(const QString &fileName, quint32 seed);

// The scrambled UTF-8 bytes in Base64 with MIME lines (76 characters, CR LF between lines); "" for "".
QString ScrambleToBase64(const QString &text, quint32 seed);
// Line breaks are ignored. Text that is not Base64 or not scrambled text gives "" and *ok false.
QString UnscrambleFromBase64(const QString &scrambled, quint32 seed, bool *ok = nullptr);

// Reads the older alphabet form (only read, never written): the result has the input's length.
QString UnscrambleAlphabetText(const QString &text, quint32 seed = DefaultAlphabetSeed);

inline constexpr int AlphabetSize = 94;
// The character at position 0..93.
QChar AlphabetChar(int position);
// The position of c, 0 for a character outside the alphabet.
int AlphabetIndex(QChar c);
