#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A version-5 member that stands for another file: its data name that file and it has none of its own.
enum class RarRedirect
{
    None,
    SymbolicLink,
    HardLink
};

struct RarMember
{
    QByteArray name; // as stored: ASCII, "/" between folders
    QByteArray data;
    bool folder = false;
    // Not 0: made on Unix with this mode, type and permissions; a version-4 link keeps its target as data.
    quint32 unixMode = 0;
    RarRedirect redirect = RarRedirect::None;
    // Flagged as encrypted; its data stay as given, which no reader can tell from ciphertext unread.
    bool encrypted = false;
};

// RAR archives whose members are stored uncompressed, laid out byte for byte as the formats say (the 1.5
// to 4 layout, and the layout of version 5); no RAR writer is needed. Readers do not check the data of
// stored members against its CRC, so these cannot show a damaged member.
QByteArray storedRarArchive(const std::vector<RarMember> &members);
QByteArray storedRar5Archive(const std::vector<RarMember> &members);
