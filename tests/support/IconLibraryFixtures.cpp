/*
 * Builds a small Windows executable image in memory whose one section is a resource tree of icons.
 * Each icon becomes a group resource that refers to its pictures by number, and the section is
 * laid out first because the headers need its size. The section code records landmarks as offsets
 * from the section's start, and the final builder shifts them to file offsets once the section's
 * place in the file is fixed. Numbers are written little-endian at explicit offsets, so fields
 * that are never written stay zero.
 */
#include "IconLibraryFixtures.h"

#include <QtEndian>

namespace {

constexpr qsizetype fixturePeHeader = 0x40;
constexpr qsizetype fixtureSectionRaw = 0x200;
// Once loaded, the section sits at this address, while in the file it starts at fixtureSectionRaw:
// address 0x1010 is file offset 0x210.
constexpr quint32 fixtureSectionRva = 0x1000;
// The high bit of an entry's target says that it leads to another directory; without it the target
// is a data entry.
constexpr quint32 fixtureSubdirectory = 0x80000000u;

// Grows the array with zeros when the value would end past it, so fields may be written in any
// order and gaps read as zero.
template <typename Value>
void putAt(QByteArray &bytes, qsizetype offset, Value value)
{
    if (bytes.size() < offset + qsizetype(sizeof(Value)))
        bytes.resize(offset + qsizetype(sizeof(Value)), '\0');
    qToLittleEndian<Value>(value, bytes.data() + offset);
}

// A resource directory of numbered entries at offset; each entry's target is given whole.
void putResourceDirectory(QByteArray &section, qsizetype offset, const std::vector<std::pair<quint32, quint32>> &entries)
{
    // Offset 14 counts the entries identified by number; the count of named entries before it
    // stays zero.
    putAt<quint16>(section, offset + 14, quint16(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        putAt<quint32>(section, offset + 16 + qsizetype(k) * 8, entries[k].first);
        putAt<quint32>(section, offset + 20 + qsizetype(k) * 8, entries[k].second);
    }
}

qsizetype directoryBytes(size_t entries)
{
    return 16 + qsizetype(entries) * 8;
}

// A group is a 6-byte header and 14 bytes per picture, each ending in the picture's resource
// number, which must match the numbering in resourceSection.
QByteArray iconGroupBytes(const FixtureIcon &icon, quint16 firstId)
{
    QByteArray group;
    putAt<quint16>(group, 2, 1);
    putAt<quint16>(group, 4, quint16(icon.size()));
    for (size_t k = 0; k < icon.size(); ++k) {
        const qsizetype entry = 6 + qsizetype(k) * 14;
        // The field is one byte wide, so a side of 256 is written as 0.
        const char side = char(icon[k].side >= 256 ? 0 : icon[k].side);
        putAt<quint8>(group, entry, quint8(side));
        putAt<quint8>(group, entry + 1, quint8(side));
        putAt<quint16>(group, entry + 4, 1);
        putAt<quint16>(group, entry + 6, 32);
        putAt<quint32>(group, entry + 8, quint32(icon[k].data.size()));
        putAt<quint16>(group, entry + 12, quint16(firstId + k));
    }
    return group;
}

// The resource section: the root, the two types' directories, one language directory per resource, the
// data entries, then the data; offsets are from the section's start.
QByteArray resourceSection(const std::vector<FixtureIcon> &icons, BuiltIconLibrary &layout)
{
    std::vector<QByteArray> pictures;
    std::vector<QByteArray> groups;
    for (const FixtureIcon &icon : icons) {
        // Taken before this icon's pictures are added, so numbering runs on across icons: after an
        // icon of two pictures, the next one starts at 3.
        groups.push_back(iconGroupBytes(icon, quint16(pictures.size() + 1)));
        for (const FixtureIconPicture &picture : icon)
            pictures.push_back(picture.data);
    }
    // All offsets are settled before anything is written, as directories point forward. One icon
    // with one picture gives picture directory 32, group directory 56, languages 80, data entries
    // 128 and data 160.
    const qsizetype pictureTypes = directoryBytes(2);
    const qsizetype groupTypes = pictureTypes + directoryBytes(pictures.size());
    const qsizetype languages = groupTypes + directoryBytes(groups.size());
    const size_t resources = pictures.size() + groups.size();
    const qsizetype dataEntries = languages + qsizetype(resources) * directoryBytes(1);
    qsizetype data = dataEntries + qsizetype(resources) * 16;

    QByteArray section;
    putResourceDirectory(section, 0, {{3, fixtureSubdirectory | quint32(pictureTypes)},
                                      {14, fixtureSubdirectory | quint32(groupTypes)}});
    std::vector<std::pair<quint32, quint32>> pictureNames;
    std::vector<std::pair<quint32, quint32>> groupNames;
    // Pictures come first and groups after them, in one index k that also picks the language
    // directory and the data entry.
    for (size_t k = 0; k < resources; ++k) {
        const qsizetype language = languages + qsizetype(k) * directoryBytes(1);
        const qsizetype entry = dataEntries + qsizetype(k) * 16;
        const bool isPicture = k < pictures.size();
        const QByteArray &bytes = isPicture ? pictures[k] : groups[k - pictures.size()];
        (isPicture ? pictureNames : groupNames)
            .push_back({quint32(isPicture ? k + 1 : k - pictures.size() + 1), fixtureSubdirectory | quint32(language)});
        putResourceDirectory(section, language, {{1033, quint32(entry)}});
        // A data entry holds a loaded address, unlike the directory targets, which count from the
        // section's start.
        putAt<quint32>(section, entry, fixtureSectionRva + quint32(data));
        putAt<quint32>(section, entry + 4, quint32(bytes.size()));
        section.resize(data, '\0');
        section.append(bytes);
        if (!isPicture && k == pictures.size())
            layout.firstGroup = data;
        // Each resource starts on a multiple of 4: 5 bytes at 160 put the next one at 168.
        data = (data + bytes.size() + 3) & ~qsizetype(3);
    }
    putResourceDirectory(section, pictureTypes, pictureNames);
    putResourceDirectory(section, groupTypes, groupNames);
    section.resize(data, '\0');
    // The groups are the root's second entry, after the 16-byte header and the 8-byte entry of the
    // pictures.
    layout.groupTypeEntry = 16 + 8;
    layout.firstGroupDirectory = languages + qsizetype(pictures.size()) * directoryBytes(1);
    layout.firstPictureData = dataEntries;
    return section;
}

} // namespace

QByteArray solidIconBitmap(int side, quint32 argb)
{
    QByteArray bitmap;
    putAt<quint32>(bitmap, 0, 40);
    putAt<qint32>(bitmap, 4, side);
    // The height counts the colour rows and the mask rows together, hence twice the side.
    putAt<qint32>(bitmap, 8, side * 2);
    putAt<quint16>(bitmap, 12, 1);
    putAt<quint16>(bitmap, 14, 32);
    putAt<quint32>(bitmap, 20, quint32(side * side * 4));
    for (int k = 0; k < side * side; ++k)
        putAt<quint32>(bitmap, 40 + qsizetype(k) * 4, argb);
    // The mask has one bit per pixel in rows padded to 4 bytes: a side of 48 takes 8 bytes a row.
    const qsizetype maskRow = (side + 31) / 32 * 4;
    bitmap.append(QByteArray(maskRow * side, '\0'));
    return bitmap;
}

FixtureIconPicture solidIconPicture(int side, quint32 argb)
{
    return {side, solidIconBitmap(side, argb)};
}

BuiltIconLibrary buildIconLibrary(const std::vector<FixtureIcon> &icons, bool wide)
{
    BuiltIconLibrary layout;
    const QByteArray section = resourceSection(icons, layout);
    // Rounded up to whole 512-byte blocks: 0x201 bytes become 0x400.
    const qsizetype rawSize = (section.size() + 0x1FF) & ~qsizetype(0x1FF);
    QByteArray &file = layout.bytes;
    file = QByteArray(fixtureSectionRaw, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    putAt<quint32>(file, 0x3C, quint32(fixturePeHeader));
    file.replace(fixturePeHeader, 4, QByteArray("PE\0\0", 4));
    const qsizetype coff = fixturePeHeader + 4;
    const quint16 optionalSize = wide ? 240 : 224;
    putAt<quint16>(file, coff, wide ? 0x8664 : 0x14C);
    putAt<quint16>(file, coff + 2, 1);
    putAt<quint16>(file, coff + 16, optionalSize);
    putAt<quint16>(file, coff + 18, 0x2102);
    const qsizetype optional = coff + 20;
    // The directory table starts here within the optional header. Its entry count lies 4 bytes
    // before it, and the resource entry is the third, 16 bytes in.
    const qsizetype directories = wide ? 112 : 96;
    putAt<quint16>(file, optional, wide ? 0x20B : 0x10B);
    putAt<quint32>(file, optional + directories - 4, 16);
    putAt<quint32>(file, optional + directories + 16, fixtureSectionRva);
    putAt<quint32>(file, optional + directories + 20, quint32(section.size()));
    layout.sectionHeader = optional + optionalSize;
    file.replace(layout.sectionHeader, 5, ".rsrc");
    putAt<quint32>(file, layout.sectionHeader + 8, quint32(section.size()));
    putAt<quint32>(file, layout.sectionHeader + 12, fixtureSectionRva);
    putAt<quint32>(file, layout.sectionHeader + 16, quint32(rawSize));
    putAt<quint32>(file, layout.sectionHeader + 20, quint32(fixtureSectionRaw));
    // The headers end below 0x200 in both forms, so the file still has its initial size and the
    // section lands exactly at fixtureSectionRaw.
    file.append(section);
    file.resize(fixtureSectionRaw + rawSize, '\0');
    layout.resourceRoot = fixtureSectionRaw;
    for (qsizetype *offset : {&layout.groupTypeEntry, &layout.firstGroupDirectory, &layout.firstPictureData,
                              &layout.firstGroup})
        *offset += fixtureSectionRaw;
    return layout;
}
