/*
 * Reads icons out of executable files built in memory and picks a picture for a wanted size.
 * buildIconLibrary supplies a good file plus the offsets of its parts, and patchIconLibrary
 * overwrites single fields there. ReadIconLibrary has three outcomes to tell apart: a list of icon
 * groups, an empty list for a file without resources, and no value for a file whose parts do not
 * hold together.
 */
#include <QtEndian>
#include <gtest/gtest.h>

#include "IconLibraryFixtures.h"
#include "foundation/IconLibrary.h"

namespace {

// The named type sets how many bytes are overwritten, so callers spell it out. The offset is not
// checked and must leave room for the value. data() detaches the array, so a copy that shares its
// bytes stays unchanged.
template <typename Value>
void patchIconLibrary(QByteArray &bytes, qsizetype offset, Value value)
{
    qToLittleEndian<Value>(value, bytes.data() + offset);
}

// Two groups with three pictures in all, a count the overlap case below relies on. The colours
// differ, so a picture in the wrong place shows in its Data.
const std::vector<FixtureIcon> twoIcons{
    {solidIconPicture(16, 0xFFFF0000), solidIconPicture(32, 0xFF00FF00)},
    {solidIconPicture(16, 0x800000FF)},
};

} // namespace

TEST(IconLibrary, ReadsEachGroupsPicturesInDirectoryOrderFromBothHeaderForms)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit headers" : "32-bit headers");
        const std::optional<QList<TIconImages>> icons = ReadIconLibrary(buildIconLibrary(twoIcons, wide).bytes);
        ASSERT_TRUE(icons);
        ASSERT_EQ(icons->size(), 2);
        ASSERT_EQ((*icons)[0].size(), 2);
        ASSERT_EQ((*icons)[1].size(), 1);
        const TIconImage &large = (*icons)[0][1];
        EXPECT_EQ(large.Width, 32);
        EXPECT_EQ(large.Height, 32);
        EXPECT_EQ(large.BitCount, 32);
        EXPECT_EQ(large.Data, solidIconBitmap(32, 0xFF00FF00));
        EXPECT_EQ((*icons)[1][0].Data, solidIconBitmap(16, 0x800000FF));
    }

    // A stored side of 0 is 256.
    const auto big = ReadIconLibrary(buildIconLibrary({{solidIconPicture(256, 0xFF123456)}}).bytes);
    ASSERT_TRUE(big);
    EXPECT_EQ((*big)[0][0].Width, 256);
}

TEST(IconLibrary, AFileWithoutResourcesHasNoIcons)
{
    BuiltIconLibrary library = buildIconLibrary(twoIcons);
    // The PE32 optional header takes 224 bytes and ends at the section header. Its data
    // directories start at 96 with 8 bytes each, and resources are the third: 96 + 2 * 8 = 112.
    patchIconLibrary<quint32>(library.bytes, library.sectionHeader - 224 + 112, 0);
    const std::optional<QList<TIconImages>> icons = ReadIconLibrary(library.bytes);
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->isEmpty());
}

TEST(IconLibrary, AHostileFileIsRefusedWhole)
{
    const BuiltIconLibrary built = buildIconLibrary(twoIcons);
    const qsizetype optionalHeader = built.sectionHeader - 224;
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
    };
    // The offsets follow the PE layout. Counted back from the optional header, 4 is its stored
    // size and 18 the section count; in a section header 16 is the raw size and 20 its file
    // position. A resource directory has 16 bytes before its entries, with the id count at 14. The
    // high bit of an entry's offset marks a subdirectory, so 0x80000000 points to the root at
    // offset 0.
    const Case cases[] = {
        {"no executable", [](QByteArray &b) { b[0] = 'X'; }},
        {"its header past the end", [](QByteArray &b) { patchIconLibrary<quint32>(b, 0x3C, 0x7FFFFFF0u); }},
        {"an optional header past the end",
         [&](QByteArray &b) { patchIconLibrary<quint16>(b, optionalHeader - 4, 0xFFFF); }},
        {"more sections than an executable has",
         [&](QByteArray &b) { patchIconLibrary<quint16>(b, optionalHeader - 18, 1000); }},
        {"resources in no section", [&](QByteArray &b) { patchIconLibrary<quint32>(b, optionalHeader + 112, 0x9000); }},
        {"a section's data past the end",
         [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.sectionHeader + 20, 0x7FFFFF00u); }},
        {"a section larger than the file",
         [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.sectionHeader + 16, 0x10000000u); }},
        {"a directory counting more entries than its section holds",
         [&](QByteArray &b) { patchIconLibrary<quint16>(b, built.resourceRoot + 14, 0xFFFF); }},
        {"a type that leads back to the root",
         [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.groupTypeEntry + 4, 0x80000000u); }},
        {"a group's languages that lead back to the root",
         [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.firstGroupDirectory + 20, 0x80000000u); }},
        {"a picture of 4 GiB", [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.firstPictureData + 4, 0xFFFFFFF0u); }},
        {"a picture past the end",
         [&](QByteArray &b) { patchIconLibrary<quint32>(b, built.firstPictureData, 0x1000u + quint32(b.size())); }},
        {"pictures that overlap to multiply their bytes",
         [&](QByteArray &b) {
             // Three data entries of 16 bytes get the same start and the same length, so together
             // the pictures claim three times the bytes they name.
             for (qsizetype entry = built.firstPictureData; entry < built.firstPictureData + 3 * 16; entry += 16) {
                 patchIconLibrary<quint32>(b, entry, 0x1000u);
                 patchIconLibrary<quint32>(b, entry + 4, quint32(b.size() - built.resourceRoot));
             }
         }},
        {"a group counting more pictures than it holds",
         [&](QByteArray &b) { patchIconLibrary<quint16>(b, built.firstGroup + 4, 0xFFFF); }},
        {"a group naming a picture that is not there",
         [&](QByteArray &b) { patchIconLibrary<quint16>(b, built.firstGroup + 6 + 12, 999); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy keeps one case's damage out of the next.
        QByteArray bytes = built.bytes;
        c.damage(bytes);
        EXPECT_FALSE(ReadIconLibrary(bytes));
    }

    // Cut anywhere, the file's parts no longer hold.
    for (qsizetype length = 0; length < built.bytes.size(); length += 7)
        ASSERT_FALSE(ReadIconLibrary(built.bytes.left(length))) << length;
}

TEST(IconLibrary, TheBestPictureIsTheSameSizeAtMostColoursElseTheNearestLargerElseTheLargest)
{
    // 24 stands after 32 and 48, so taking the first larger picture would give a wrong answer for
    // 20. At 16 the 32-bit picture wins over the 8-bit one; for 64 nothing is large enough and 48
    // is taken.
    TIconImages icon{{16, 16, 8, "a"}, {16, 16, 32, "b"}, {32, 32, 32, "c"}, {48, 48, 32, "d"}, {24, 24, 32, "e"}};
    for (const auto &[size, chosen] : {std::pair{16, "b"}, {20, "e"}, {30, "c"}, {64, "d"}}) {
        SCOPED_TRACE(size);
        ASSERT_NE(BestIconImage(icon, size), nullptr);
        EXPECT_EQ(BestIconImage(icon, size)->Data, chosen);
    }
    EXPECT_EQ(BestIconImage({}, 16), nullptr);
}
