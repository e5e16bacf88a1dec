/*
 * Builds RAR archives in memory by appending fields in order to byte arrays. Both public functions
 * write a signature and a main header, then each member's header and data, and at last an end
 * block. The older layout goes through fileBlock and block with fixed-width fields; version 5 goes
 * through fileHeader5 and header5 with variable-length numbers. In both, the body of a header is
 * built first, because its checksum is written in front of it.
 */
#include "RarFixtures.h"

#include <QtEndian>
#include <zlib.h>

namespace {

constexpr char Marker[] = "Rar!\x1a\x07\x00";
constexpr quint8 MainHeader = 0x73;
constexpr quint8 FileHeader = 0x74;
constexpr quint16 LongBlock = 0x8000;
constexpr quint16 DirectoryFlags = 0x00e0;
constexpr quint16 EncryptedFlag = 0x0004;
constexpr quint32 DosTime = 0x58210000; // 2024-01-01 00:00
constexpr quint8 UnpackVersion = 29;
constexpr quint8 StoreMethod = 0x30;
constexpr quint8 HostWin32 = 2;
constexpr quint8 HostUnix = 3;
constexpr quint32 ArchiveAttribute = 0x20;
constexpr quint32 DirectoryAttribute = 0x10;
constexpr qsizetype FileHeaderFixedSize = 32;

quint32 crc(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// T fixes the width of the field, so callers name it: a quint16 of 13 appends the bytes 0D 00,
// whatever the byte order of the host.
template <typename T>
void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// A block: its header CRC (the low half of the CRC-32 of everything after it) and then the rest.
QByteArray block(const QByteArray &afterCrc)
{
    QByteArray out;
    put<quint16>(out, quint16(crc(afterCrc) & 0xffff));
    return out + afterCrc;
}

QByteArray fileBlock(const RarMember &member)
{
    QByteArray header;
    put<quint8>(header, FileHeader);
    put<quint16>(header, LongBlock | (member.folder ? DirectoryFlags : 0) | (member.encrypted ? EncryptedFlag : 0));
    // The size counts the whole header, with the two CRC bytes that block puts in front: a name of
    // 5 bytes gives 37.
    put<quint16>(header, quint16(FileHeaderFixedSize + member.name.size()));
    put<quint32>(header, quint32(member.data.size()));
    put<quint32>(header, quint32(member.data.size()));
    put<quint8>(header, member.unixMode ? HostUnix : HostWin32);
    put<quint32>(header, crc(member.data));
    put<quint32>(header, DosTime);
    put<quint8>(header, UnpackVersion);
    put<quint8>(header, StoreMethod);
    put<quint16>(header, quint16(member.name.size()));
    // A Unix mode takes the place of the attributes and goes with HostUnix above; folder adds no
    // type to it, so the mode itself must carry one.
    put<quint32>(header, member.unixMode ? member.unixMode : member.folder ? DirectoryAttribute : ArchiveAttribute);
    header.append(member.name);
    return block(header);
}

QByteArray leadIn()
{
    QByteArray main;
    put<quint8>(main, MainHeader);
    put<quint16>(main, 0);
    // The size of the whole block: 2 bytes of CRC, 1 of type, 2 of flags, 2 of size and 6 zeros.
    put<quint16>(main, 13);
    put<quint16>(main, 0);
    put<quint32>(main, 0);
    return QByteArray(Marker, 7) + block(main);
}

// Version 5: numbers as little-endian groups of seven bits, each header behind its CRC-32 and size.
QByteArray vint(quint64 value)
{
    QByteArray out;
    // At least one byte is written, so 0 gives 00; 300 gives AC 02, the high bit saying that
    // another byte follows.
    do {
        const quint8 low = value & 0x7f;
        value >>= 7;
        out.append(char(value ? low | 0x80 : low));
    } while (value);
    return out;
}

QByteArray header5(const QByteArray &body)
{
    // The size counts the body alone, while the CRC covers the size bytes as well.
    const QByteArray size = vint(quint64(body.size()));
    QByteArray out;
    put<quint32>(out, crc(size + body));
    return out + size + body;
}

// The record that marks a member's data as encrypted: the version, no flags, the key derivation's count,
// then the salt and the initialisation vector.
QByteArray encryptionRecord5()
{
    constexpr quint64 EncryptionRecord = 1;
    const QByteArray record = vint(EncryptionRecord) + vint(0) + vint(0) + QByteArray(1, char(15)) +
                              QByteArray(16, '\x11') + QByteArray(16, '\x22');
    return vint(quint64(record.size())) + record;
}

// The record that makes a member a link to the file its data name.
QByteArray redirectRecord5(const RarMember &member)
{
    constexpr quint64 RedirectionRecord = 5, UnixSymbolicLink = 1, HardLink = 4;
    const quint64 kind = member.redirect == RarRedirect::HardLink ? HardLink : UnixSymbolicLink;
    const QByteArray record = vint(RedirectionRecord) + vint(kind) + vint(0) + vint(quint64(member.data.size())) +
                              member.data;
    return vint(quint64(record.size())) + record;
}

QByteArray fileHeader5(const RarMember &member)
{
    constexpr quint64 FileType = 2, HasExtra = 0x1, HasData = 0x2, IsFolder = 0x1, HasCrc = 0x4;
    constexpr quint64 HostWindows = 0, HostUnix5 = 1;
    const bool redirect = member.redirect != RarRedirect::None;
    // The data of a redirected member go into its extra record as the target's name, so the header
    // declares zero bytes of data and storedRar5Archive appends none.
    const QByteArray data = redirect ? QByteArray() : member.data;
    const QByteArray extra =
        (redirect ? redirectRecord5(member) : QByteArray()) + (member.encrypted ? encryptionRecord5() : QByteArray());
    QByteArray body = vint(FileType) + vint(HasData | (extra.isEmpty() ? 0 : HasExtra));
    // The extra size is present only together with its flag and comes before the data size;
    // otherwise a reader would misread the fields after it.
    if (!extra.isEmpty())
        body += vint(quint64(extra.size()));
    body += vint(quint64(data.size()));
    body += vint((member.folder ? IsFolder : 0) | HasCrc) + vint(quint64(data.size()));
    body += vint(member.unixMode ? member.unixMode : member.folder ? DirectoryAttribute : ArchiveAttribute);
    put<quint32>(body, crc(data));
    body += vint(0) + vint(member.unixMode ? HostUnix5 : HostWindows); // stored
    body += vint(quint64(member.name.size())) + member.name + extra;
    return header5(body);
}

} // namespace

QByteArray storedRar5Archive(const std::vector<RarMember> &members)
{
    constexpr quint64 MainType = 1, EndType = 5;
    QByteArray out = QByteArray("Rar!\x1a\x07\x01\x00", 8) + header5(vint(MainType) + vint(0) + vint(0));
    for (const RarMember &member : members)
        out += fileHeader5(member) + (member.redirect == RarRedirect::None ? member.data : QByteArray());
    return out + header5(vint(EndType) + vint(0) + vint(0));
}

QByteArray storedRarArchive(const std::vector<RarMember> &members)
{
    QByteArray out = leadIn();
    for (const RarMember &member : members)
        out += fileBlock(member) + member.data;
    // The length is given because the bytes include zeros, at which a plain string constructor
    // would stop.
    return out + QByteArray("\xc4\x3d\x7b\x00\x40\x07\x00", 7);
}

