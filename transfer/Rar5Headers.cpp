/*
 * Finds the encrypted members of a version-5 RAR by walking its block headers and seeking past the
 * data between them. Each header is loaded whole and decoded by THeaderReader, and a file header's
 * extra area is then searched for an encryption record. Anything unreadable ends the walk, and the
 * flags gathered up to there are returned.
 */
#include "transfer/Rar5Headers.h"

#include <QFile>
#include <optional>

namespace {

// The signature ends in a zero byte, so it must be compared with an explicit length, not as a C
// string.
constexpr char Rar5HeadersSignature[] = "Rar!\x1a\x07\x01\x00";
constexpr qsizetype SignatureSize = 8;
constexpr quint64 MaxHeaderSize = 2 * 1024 * 1024; // the format's own bound
constexpr quint64 FileHeader = 2, ArchiveEncryptionHeader = 4, EndOfArchive = 5;
constexpr quint64 HasExtraArea = 0x1, HasDataArea = 0x2;
constexpr quint64 EncryptionRecord = 1;

// Reads little-endian numbers of seven-bit groups from one header's bytes; fails past their end.
class THeaderReader
{
public:
    explicit THeaderReader(const QByteArray &bytes) : bytes(bytes) {}

    // The low group comes first and the high bit says that another byte follows: 0x85 0x02 gives 5
    // + (2 << 7) = 261. Bytes that run out while that bit is set give nullopt.
    std::optional<quint64> Number()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
            const auto byte = quint8(bytes[at++]);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }
    bool Skip(quint64 count)
    {
        if (count > quint64(bytes.size() - at))
            return false;
        at += qsizetype(count);
        return true;
    }
    qsizetype Position() const { return at; }
    void MoveTo(qsizetype position) { at = position; }

private:
    // A reference, so the header bytes must outlive the reader.
    const QByteArray &bytes;
    qsizetype at = 0;
};

// Whether a file header's extra area, the last extraSize bytes of the header, holds an encryption record.
bool hasEncryptionRecord(const QByteArray &header, quint64 extraSize)
{
    if (extraSize > quint64(header.size()))
        return false;
    THeaderReader reader(header);
    reader.MoveTo(header.size() - qsizetype(extraSize));
    while (reader.Position() < header.size()) {
        const auto size = reader.Number();
        const qsizetype start = reader.Position();
        const auto type = reader.Number();
        if (!size || !type)
            return false;
        if (*type == EncryptionRecord)
            return true;
        // A record's size counts from its type field, so the skip starts there. With the size byte
        // at 10 and a size of 3, start is 11 and the next record begins at 14.
        reader.MoveTo(start);
        if (!reader.Skip(*size))
            return false;
    }
    return false;
}

} // namespace

std::vector<bool> Rar5EncryptedMembers(const QString &path)
{
    std::vector<bool> encrypted;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(SignatureSize) != QByteArray(Rar5HeadersSignature, SignatureSize))
        return encrypted;
    while (!file.atEnd()) {
        // The CRC, then the header's size in at most three bytes for the bound above.
        const QByteArray lead = file.peek(4 + 3);
        THeaderReader leadReader(lead);
        const auto size = leadReader.Skip(4) ? leadReader.Number() : std::nullopt;
        // The stored size excludes the CRC and the size field itself; with a one-byte size field
        // the header starts 5 bytes into the block.
        if (!size || *size == 0 || *size > MaxHeaderSize || !file.seek(file.pos() + leadReader.Position()))
            break;
        const QByteArray header = file.read(qint64(*size));
        if (header.size() != qsizetype(*size))
            break;
        THeaderReader reader(header);
        const auto type = reader.Number();
        const auto flags = reader.Number();
        // An absent area counts as size 0, while nullopt means its size could not be read and ends
        // the walk. The two sizes must be read in this order.
        const auto extraSize = flags && (*flags & HasExtraArea) ? reader.Number() : std::optional<quint64>(0);
        const auto dataSize = flags && (*flags & HasDataArea) ? reader.Number() : std::optional<quint64>(0);
        if (!type || !flags || !extraSize || !dataSize || *type == ArchiveEncryptionHeader || *type == EndOfArchive)
            break;
        // Only file headers add a flag, which keeps positions in step with the members that
        // libarchive lists.
        if (*type == FileHeader)
            encrypted.push_back(hasEncryptionRecord(header, *extraSize));
        // Checked against the bytes left before the cast, so a huge size cannot turn into a
        // negative seek.
        if (*dataSize > quint64(file.size() - file.pos()) || !file.seek(file.pos() + qint64(*dataSize)))
            break;
    }
    return encrypted;
}
