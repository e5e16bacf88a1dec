/*
 * Checks file digests against known values for small files and against a hash made in memory for a
 * large one. FileDigest gives lower-case hex and MD5OfFile upper-case; for both an empty string
 * means that no digest was made, while an empty file still has one.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/FileDigest.h"
#include "support/TestFolders.h"

TEST(FileDigest, KnownDigestsOfSmallFiles)
{
    TestFolders folders;
    const QString abc = folders.writeFile("abc.txt", "abc");
    const QString empty = folders.writeFile("empty.txt", "");
    struct Case
    {
        const char *name;
        QString path;
        QCryptographicHash::Algorithm algorithm;
        QString digest;
    };
    const Case cases[] = {
        {"MD5", abc, QCryptographicHash::Md5, "900150983cd24fb0d6963f7d28e17f72"},
        {"SHA-1", abc, QCryptographicHash::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-256", abc, QCryptographicHash::Sha256,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"an empty file", empty, QCryptographicHash::Md5, "d41d8cd98f00b204e9800998ecf8427e"},
        {"a missing file", folders.root() + "missing.txt", QCryptographicHash::Md5, ""},
        {"a folder", folders.root(), QCryptographicHash::Md5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileDigest(c.path, c.algorithm), c.digest);
    }
    EXPECT_EQ(MD5OfFile(abc), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5OfFile(folders.root() + "missing.txt"), "");
}

TEST(FileDigest, AFileOfSeveralChunksHashesAsOneWholeAndAStopGivesNothing)
{
    TestFolders folders;
    QByteArray content;
    // The running numbers make every stretch of the more than 3 MiB different, so a chunk lost,
    // repeated or swapped would change the digest.
    for (int k = 0; content.size() < (3 << 20) + 5; ++k)
        content += QByteArray::number(k) + ' ';
    const QString path = folders.writeFile("large.bin", content);
    EXPECT_EQ(FileDigest(path, QCryptographicHash::Sha256),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    // Set before the call, so the result must be empty although the file is readable.
    const std::atomic_bool stop = true;
    EXPECT_EQ(MD5OfFile(path, &stop), "");
}
