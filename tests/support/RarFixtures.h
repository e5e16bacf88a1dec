#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct RarMember
{
    QByteArray name; // as stored: ASCII, "/" between folders
    QByteArray data;
    bool folder = false;
};

// RAR archives whose members are stored uncompressed, laid out byte for byte as the formats say (the 1.5
// to 4 layout, and the layout of version 5); no RAR writer is needed. Readers do not check the data of
// stored members against its CRC, so these cannot show a damaged member.
QByteArray storedRarArchive(const std::vector<RarMember> &members);
QByteArray storedRar5Archive(const std::vector<RarMember> &members);
