#include "foundation/IconLibrary.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <tuple>

namespace {

// Bounds no icon library comes near: a skin's whole library, one picture of 512 by 512 at 32 bits, the
// pictures of all its icons together, and the sections of an executable.
constexpr qint64 MaxIconLibraryFileBytes = 32LL * 1024 * 1024;
constexpr qint64 MaxIconPictureBytes = 4LL * 1024 * 1024;
constexpr qsizetype MaxIconLibraryPictures = 65536;
constexpr int MaxPeSections = 96;

constexpr quint32 ResourceTypeIcon = 3;
constexpr quint32 ResourceTypeIconGroup = 14;
constexpr quint32 ResourceSubdirectoryBit = 0x80000000u;
constexpr quint32 ResourceNameBit = 0x80000000u;
constexpr qint64 ResourceDirectoryBytes = 16;
constexpr qint64 ResourceEntryBytes = 8;
constexpr qint64 IconGroupHeaderBytes = 6;
constexpr qint64 IconGroupEntryBytes = 14;
constexpr qint64 IcoHeaderBytes = 6;
constexpr qint64 IcoEntryBytes = 16;

// Little-endian fields of the file, each read only when it lies wholly inside it.
class TPeBytes
{
public:
    explicit TPeBytes(QByteArrayView bytes) : bytes(bytes) {}

    bool Holds(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= bytes.size() && length <= bytes.size() - offset;
    }
    std::optional<quint16> U16(qint64 offset) const
    {
        if (!Holds(offset, 2))
            return std::nullopt;
        return qFromLittleEndian<quint16>(bytes.data() + offset);
    }
    std::optional<quint32> U32(qint64 offset) const
    {
        if (!Holds(offset, 4))
            return std::nullopt;
        return qFromLittleEndian<quint32>(bytes.data() + offset);
    }
    QByteArrayView Slice(qint64 offset, qint64 length) const { return bytes.sliced(offset, length); }
    qint64 Size() const { return bytes.size(); }

private:
    QByteArrayView bytes;
};

struct TPeSection
{
    quint32 VirtualAddress;
    quint32 RawSize;
    quint32 RawOffset;
};

// A resource of the first language: where its data lies in the file.
struct TResourceData
{
    qint64 Offset;
    qint64 Size;
};

// One resource type's entries by name or number, in directory order.
struct TResourceEntry
{
    bool Named;
    quint32 Id;
    TResourceData Data;
};

class TIconLibraryReader
{
public:
    explicit TIconLibraryReader(QByteArrayView file) : file(file) {}

    std::optional<QList<TIconImages>> Read()
    {
        const std::optional<bool> hasResources = findResources();
        if (!hasResources)
            return std::nullopt;
        if (!*hasResources)
            return QList<TIconImages>();
        const auto types = directoryEntries(0);
        if (!types)
            return std::nullopt;
        QList<TResourceEntry> groups;
        for (const auto &[id, offset, subdirectory] : *types) {
            if (!subdirectory)
                return std::nullopt;
            if (id != ResourceTypeIcon && id != ResourceTypeIconGroup)
                continue;
            const auto entries = typeEntries(offset);
            if (!entries)
                return std::nullopt;
            if (id == ResourceTypeIconGroup) {
                groups.append(*entries);
                continue;
            }
            for (const TResourceEntry &entry : *entries) {
                if (!entry.Named && !pictures.contains(entry.Id))
                    pictures.insert(entry.Id, entry.Data);
            }
        }
        return iconsOf(groups);
    }

private:
    // Whether the file has a resource directory; nothing for a file that is no PE executable or whose
    // headers do not hold.
    std::optional<bool> findResources()
    {
        if (!file.Holds(0, 64) || file.Slice(0, 2) != "MZ")
            return std::nullopt;
        const std::optional<quint32> peOffset = file.U32(0x3C);
        if (!peOffset || !file.Holds(*peOffset, 24) || file.Slice(*peOffset, 4) != QByteArrayView("PE\0\0", 4))
            return std::nullopt;
        const qint64 coff = qint64(*peOffset) + 4;
        const quint16 sectionCount = *file.U16(coff + 2);
        const quint16 optionalSize = *file.U16(coff + 16);
        const qint64 optional = coff + 20;
        const std::optional<quint16> magic = file.U16(optional);
        if (!magic || sectionCount > MaxPeSections || !file.Holds(optional, optionalSize))
            return std::nullopt;
        // The data directories follow the fields whose width differs between 32 and 64 bits.
        const qint64 directories = *magic == 0x10B ? 96 : *magic == 0x20B ? 112 : -1;
        if (directories < 0 || optionalSize < directories + 3 * 8)
            return std::nullopt;
        if (*file.U32(optional + directories - 4) < 3)
            return false;
        if (!readSections(optional + optionalSize, sectionCount))
            return std::nullopt;
        const quint32 rva = *file.U32(optional + directories + 2 * 8);
        if (rva == 0)
            return false;
        const std::optional<TResourceData> root = fileRange(rva, ResourceDirectoryBytes);
        if (!root)
            return std::nullopt;
        resourceStart = root->Offset;
        resourceEnd = root->Offset + sectionRemainder;
        return true;
    }

    bool readSections(qint64 table, int count)
    {
        if (!file.Holds(table, qint64(count) * 40))
            return false;
        for (int k = 0; k < count; ++k) {
            const qint64 header = table + qint64(k) * 40;
            sections.append({*file.U32(header + 12), *file.U32(header + 16), *file.U32(header + 20)});
        }
        return true;
    }

    // Where length bytes from the relative virtual address rva lie in the file; sectionRemainder becomes the
    // bytes of its section from there on. Nothing unless a section's data in the file holds them all.
    std::optional<TResourceData> fileRange(quint32 rva, qint64 length)
    {
        for (const TPeSection &section : std::as_const(sections)) {
            const qint64 into = qint64(rva) - section.VirtualAddress;
            if (into < 0 || into >= section.RawSize)
                continue;
            const qint64 offset = qint64(section.RawOffset) + into;
            sectionRemainder = qint64(section.RawSize) - into;
            if (length > sectionRemainder || !file.Holds(offset, sectionRemainder))
                return std::nullopt;
            return TResourceData{offset, length};
        }
        return std::nullopt;
    }

    struct TDirectoryEntry
    {
        quint32 Id;
        qint64 Offset;
        bool Subdirectory;
    };

    // The entries of the directory at offset (from the resource directory's start). A directory met before
    // is a loop, or a tree shared to multiply the work, and refuses the file.
    std::optional<QList<TDirectoryEntry>> directoryEntries(qint64 offset)
    {
        const qint64 at = resourceStart + offset;
        if (visited.contains(offset) || !withinResources(at, ResourceDirectoryBytes))
            return std::nullopt;
        visited.insert(offset);
        const qint64 count = qint64(*file.U16(at + 12)) + *file.U16(at + 14);
        if (!withinResources(at + ResourceDirectoryBytes, count * ResourceEntryBytes))
            return std::nullopt;
        QList<TDirectoryEntry> entries;
        for (qint64 k = 0; k < count; ++k) {
            const qint64 entry = at + ResourceDirectoryBytes + k * ResourceEntryBytes;
            const quint32 target = *file.U32(entry + 4);
            entries.append({*file.U32(entry), qint64(target & ~ResourceSubdirectoryBit),
                            (target & ResourceSubdirectoryBit) != 0});
        }
        return entries;
    }

    // A type's resources by name or number, each at its first language.
    std::optional<QList<TResourceEntry>> typeEntries(qint64 typeOffset)
    {
        const auto names = directoryEntries(typeOffset);
        if (!names)
            return std::nullopt;
        QList<TResourceEntry> entries;
        for (const auto &[id, offset, subdirectory] : *names) {
            if (!subdirectory)
                return std::nullopt;
            const auto languages = directoryEntries(offset);
            if (!languages || languages->isEmpty() || languages->first().Subdirectory)
                return std::nullopt;
            const std::optional<TResourceData> data = dataOf(languages->first().Offset);
            if (!data)
                return std::nullopt;
            entries.append({(id & ResourceNameBit) != 0, id, *data});
        }
        return entries;
    }

    std::optional<TResourceData> dataOf(qint64 offset)
    {
        const qint64 entry = resourceStart + offset;
        if (!withinResources(entry, 16))
            return std::nullopt;
        const quint32 size = *file.U32(entry + 4);
        if (size > MaxIconPictureBytes)
            return std::nullopt;
        return fileRange(*file.U32(entry), size);
    }

    std::optional<QList<TIconImages>> iconsOf(const QList<TResourceEntry> &groups)
    {
        QList<TIconImages> icons;
        qsizetype total = 0;
        for (const TResourceEntry &group : groups) {
            const std::optional<TIconImages> icon = groupImages(group.Data);
            total += icon ? icon->size() : 0;
            if (!icon || total > MaxIconLibraryPictures)
                return std::nullopt;
            icons.append(*icon);
        }
        return icons;
    }

    // The bytes of picture id, shared by every group that names it. Pictures whose bytes together pass the
    // file's size overlap to multiply the memory taken, and refuse the file.
    std::optional<QByteArray> pictureBytes(quint32 id)
    {
        if (const auto taken = pictureData.constFind(id); taken != pictureData.cend())
            return *taken;
        const auto picture = pictures.constFind(id);
        if (picture == pictures.cend())
            return std::nullopt;
        pictureTotal += picture->Size;
        if (pictureTotal > file.Size())
            return std::nullopt;
        return *pictureData.insert(id, file.Slice(picture->Offset, picture->Size).toByteArray());
    }

    std::optional<TIconImages> groupImages(const TResourceData &data)
    {
        const TPeBytes group(file.Slice(data.Offset, data.Size));
        const std::optional<quint16> count = group.U16(4);
        if (!count || *group.U16(2) != 1 || !group.Holds(IconGroupHeaderBytes, qint64(*count) * IconGroupEntryBytes))
            return std::nullopt;
        // A stored 0 is the 256 that a byte cannot hold.
        const auto side = [](char stored) { return stored == 0 ? 256 : int(quint8(stored)); };
        TIconImages images;
        for (qint64 k = 0; k < *count; ++k) {
            const qint64 entry = IconGroupHeaderBytes + k * IconGroupEntryBytes;
            const std::optional<QByteArray> picture = pictureBytes(*group.U16(entry + 12));
            if (!picture)
                return std::nullopt;
            const QByteArrayView sizes = group.Slice(entry, 2);
            images.append({side(sizes[0]), side(sizes[1]), int(*group.U16(entry + 6)), *picture});
        }
        return images;
    }

    bool withinResources(qint64 offset, qint64 length) const
    {
        return offset >= resourceStart && length >= 0 && offset <= resourceEnd && length <= resourceEnd - offset;
    }

    TPeBytes file;
    QList<TPeSection> sections;
    QSet<qint64> visited;
    QHash<quint32, TResourceData> pictures;
    QHash<quint32, QByteArray> pictureData;
    qint64 pictureTotal = 0;
    qint64 sectionRemainder = 0;
    qint64 resourceStart = 0;
    qint64 resourceEnd = 0;
};

} // namespace

std::optional<QList<TIconImages>> ReadIconLibrary(QByteArrayView file)
{
    if (file.size() > MaxIconLibraryFileBytes)
        return std::nullopt;
    return TIconLibraryReader(file).Read();
}

std::optional<QList<TIconImages>> ReadIconLibraryFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxIconLibraryFileBytes)
        return std::nullopt;
    return ReadIconLibrary(file.read(MaxIconLibraryFileBytes + 1));
}

const TIconImage *BestIconImage(const TIconImages &icon, int size)
{
    const TIconImage *best = nullptr;
    // Lower ranks better: the exact size first, then larger ones from the nearest, then smaller from the
    // nearest; more colours break a tie.
    const auto rank = [size](const TIconImage &image) {
        const int side = std::max(image.Width, image.Height);
        const int kind = side == size ? 0 : side > size ? 1 : 2;
        return std::tuple(kind, kind == 2 ? size - side : side - size, -image.BitCount);
    };
    for (const TIconImage &image : icon) {
        if (!best || rank(image) < rank(*best))
            best = &image;
    }
    return best;
}

QByteArray IconFileOf(const TIconImage &image)
{
    QByteArray ico(IcoHeaderBytes + IcoEntryBytes, '\0');
    char *at = ico.data();
    qToLittleEndian<quint16>(1, at + 2);
    qToLittleEndian<quint16>(1, at + 4);
    at += IcoHeaderBytes;
    at[0] = char(image.Width >= 256 ? 0 : image.Width);
    at[1] = char(image.Height >= 256 ? 0 : image.Height);
    qToLittleEndian<quint16>(1, at + 4);
    qToLittleEndian<quint16>(quint16(image.BitCount), at + 6);
    qToLittleEndian<quint32>(quint32(image.Data.size()), at + 8);
    qToLittleEndian<quint32>(quint32(IcoHeaderBytes + IcoEntryBytes), at + 12);
    return ico + image.Data;
}
