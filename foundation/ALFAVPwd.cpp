/*
 * Scrambles text reversibly with pseudorandom streams started from a seed, so reading back needs
 * the seed used for writing. Files and Base64 strings share one path: UTF-8 bytes are XORed with
 * the stream, and on the way back the result must be well-formed UTF-8 before it is accepted.
 * Alphabet text takes another path, shifting each character's position in a fixed alphabet by a
 * drawn amount.
 */
#include "foundation/ALFAVPwd.h"

#include <QFile>
#include <QSaveFile>

#include "foundation/FileOps.h"
#include "foundation/TextCodec.h"
#include "foundation/myrndgen.h"

namespace {

// Every stored alphabet text depends on this order.
constexpr char16_t alphabet[] =
    uR"ab(Wi1c:"+0mXl$Lj/~zgEA,Gy!2.OM?Pwu\&TK>xVDd3n=;pN]evb%[hqZ}a^Y_QIH5(`|*SF{s)<U8rtB4R#7-kC'96@oJf)ab";
// The extra element is the literal's terminating null.
static_assert(std::size(alphabet) == AlphabetSize + 1);

constexpr qsizetype base64LineLength = 76;

// The XOR with the stream is its own inverse.
QByteArray xorWithStream(QByteArray bytes, quint32 seed)
{
    // A new generator for each call restarts the stream at its beginning. Reading matches writing
    // only while both make the same single draw per byte, in order.
    TRunTimeRandom random(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(static_cast<quint8>(byte) ^ random.Draw(255));
    return bytes;
}

// Breaks go between lines only: 100 characters become 76, CR LF and 24, with none at the end.
QByteArray withMimeLineBreaks(const QByteArray &base64)
{
    QByteArray result;
    for (qsizetype start = 0; start < base64.size(); start += base64LineLength) {
        if (start > 0)
            result += "\r\n";
        result += base64.mid(start, base64LineLength);
    }
    return result;
}

} // namespace

QChar AlphabetChar(int position)
{
    return position >= 0 && position < AlphabetSize ? QChar(alphabet[position]) : QChar();
}

int AlphabetIndex(QChar c)
{
    for (int i = 0; i < AlphabetSize; ++i)
        if (alphabet[i] == c.unicode())
            return i;
    // An unknown character shares position 0 with the alphabet's first character, so 0 alone does
    // not prove a match.
    return 0;
}

bool WriteScrambledFile(const QString &fileName, const QString &text, quint32 seed)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Applies to the temporary that replaces the file, before anything is written into it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray scrambled = xorWithStream(text.toUtf8(), seed);
    return CommitWhole(file, scrambled);
}

TScrambledFileContent readScrambledFileChecked(const QString &fileName, quint32 seed)
{
    QFile file(fileName);
    if (!file.exists())
        return {TScrambledFileStatus::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {TScrambledFileStatus::Unreadable, {}};
    const QByteArray plain = xorWithStream(file.readAll(), seed);
    // readAll returns whatever it got and cannot signal a failure itself, so the file's error
    // state is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        return {TScrambledFileStatus::Unreadable, {}};
    // A wrong seed shows up only here, when the bytes it yields are not UTF-8.
    if (!isWellFormedUtf8(plain))
        return {TScrambledFileStatus::NotDecodable, {}};
    return {TScrambledFileStatus::Ok, QString::fromUtf8(plain)};
}

QString ScrambleToBase64(const QString &text, quint32 seed)
{
    return QString::fromLatin1(withMimeLineBreaks(xorWithStream(text.toUtf8(), seed).toBase64()));
}

QString UnscrambleFromBase64(const QString &scrambled, quint32 seed, bool *ok)
{
    QByteArray base64 = scrambled.toLatin1();
    // The line breaks added by ScrambleToBase64 must go first, because the strict decoding below
    // rejects them.
    base64.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray plain = decoded ? xorWithStream(*decoded, seed) : QByteArray();
    // Characters outside Latin-1 become "?", which is not Base64 either.
    const bool decodable = decoded && isWellFormedUtf8(plain);
    // Tells a failure from a text that is really empty, as both return an empty string; callers
    // may pass null.
    if (ok)
        *ok = decodable;
    return decodable ? QString::fromUtf8(plain) : QString();
}

QString UnscrambleAlphabetText(const QString &text, quint32 seed)
{
    TRanmar ranmar;
    ranmar.RanmarInit(seed);
    QString plain;
    plain.reserve(text.size());
    for (QChar c : text) {
        const int index = AlphabetIndex(c);
        // One draw is made for every character, even one outside the alphabet, which keeps the
        // stream in step with the text.
        const int draw = static_cast<int>(ranmar.RanmarRandom(AlphabetSize - 1));
        // Undoes a forward shift. Adding the modulus keeps a small index from going negative:
        // index 3 with draw 10 gives -7, which becomes AlphabetSize - 8.
        const int value = (index - draw + (AlphabetSize - 1)) % (AlphabetSize - 1);
        plain += AlphabetChar(value);
    }
    return plain;
}
