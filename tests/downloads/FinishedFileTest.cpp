// A finished download's file: opened, shown in its folder, replaced by the converter's copy.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "foundation/ProgrammOptions.h"

// The record names song.wav, but no file is created here, so each test starts with a finished
// download whose file is missing until the test writes it. Size 4 matches the four bytes of "RIFF"
// written later.
class FinishedFile : public ::testing::Test
{
protected:
    FinishedFile()
    {
        record.SetURL(QStringLiteral("http://h.example/song.wav"));
        record.SaveDir = folders.root();
        record.SetFileName(folders.root() + QStringLiteral("song.wav"));
        record.State = StateDownloaded;
        record.Size = 4;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    // Declared last because it takes the address of options. Members are built in declaration
    // order and destroyed in reverse, so options outlives the record.
    TDownloadFileData record{0, nullptr, &options, false};
};

TEST_F(FinishedFile, OpeningTheFileOrItsFolderNeedsTheFile)
{
    services.MainWindow.LanguageTexts[{4, 14211}] = QStringLiteral("Missing: %1");
    // Nothing has been written yet, so opening fails and the path takes the place of %1 in the
    // message text.
    EXPECT_FALSE(record.OpenFile());
    EXPECT_EQ(services.MainWindow.callsStartingWith("ShowMessageBox"),
              QStringList{"ShowMessageBox(0, 3.13052, Missing: " + record.FileName + ", 30, OK, OK)"});
    EXPECT_FALSE(record.OpenFolder());
    EXPECT_FALSE(services.MainWindow.wasCalled("ShowInExplorer"));

    folders.writeFile(QStringLiteral("song.wav"), "RIFF");
    options.IReadType = 1;
    // Set beforehand so that the clearing by a successful open, with IReadType at 1, can be seen.
    record.NotRead = true;
    EXPECT_TRUE(record.OpenFile());
    EXPECT_TRUE(services.MainWindow.wasCalled("OpenWithApplication"));
    EXPECT_FALSE(record.NotRead);
    EXPECT_TRUE(record.OpenFolder());
    EXPECT_EQ(services.MainWindow.callsStartingWith("ShowInExplorer"), QStringList{"ShowInExplorer(" + record.FileName + ")"});

    // The file still exists, so only the failed launch can make OpenFile return false.
    services.MainWindow.OpenSucceeds = false; // no program for this kind of file
    EXPECT_FALSE(record.OpenFile());
}

TEST_F(FinishedFile, AnExternalDownloadOpensThroughTheExternalDownloader)
{
    record.extdid = QStringLiteral("ext1");
    // With no local name, success can only come from the external downloader.
    record.SetFileName(QString());
    services.Integration.ExternalFilePresent = true;
    EXPECT_TRUE(record.OpenFile());
    EXPECT_TRUE(record.OpenFolder());
    EXPECT_TRUE(services.Integration.wasCalled("ExecuteExternalFile"));
    EXPECT_TRUE(services.Integration.wasCalled("OpenExternalFolder"));
    EXPECT_FALSE(services.MainWindow.wasCalled("OpenWithApplication"));
}

TEST_F(FinishedFile, OnlyAnotherRegularFileReplacesTheDownloadsFile)
{
    const QString own = folders.writeFile(QStringLiteral("song.wav"), "RIFF");
    const QString converted = folders.writeFile(QStringLiteral("out/Artist - Song.mp3"), "ID3 and more");
    const QString link = folders.root() + QStringLiteral("link.mp3");
    ASSERT_TRUE(QFile::link(converted, link));
    struct Case
    {
        const char *name;
        QString path;
        quint8 state;
    };
    // Each refusal must leave both the record's name and the bytes of song.wav unchanged. The
    // first case passes the file that is accepted further down, so only its state can refuse it.
    // The path through out/.. differs from FileName as text yet leads to the same file, so
    // comparing strings would not be enough.
    const Case refused[] = {{"still downloading", converted, StateDownloading},
                            {"its own file", own, StateDownloaded},
                            {"the same file by another path", folders.root() + "out/../song.wav", StateDownloaded},
                            {"a symbolic link", link, StateDownloaded},
                            {"missing", folders.root() + "none.mp3", StateDownloaded},
                            {"a folder", folders.root() + "out", StateDownloaded}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        record.State = c.state;
        EXPECT_FALSE(record.ReplaceWithConvertedFile(c.path));
        EXPECT_EQ(record.FileName, own);
        EXPECT_EQ(fileContent(own), "RIFF");
    }

    options.BaloonTrayDownloadComplete = true;
    record.State = StateDownloaded;
    // Success removes the old file and moves the record to the new one: FileName takes the full
    // path, SaveAs only the last part, and Size the 12 bytes of "ID3 and more".
    EXPECT_TRUE(record.ReplaceWithConvertedFile(converted));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(record.FileName, converted);
    EXPECT_EQ(record.SaveAs, QStringLiteral("Artist - Song.mp3"));
    EXPECT_EQ(record.Size, 12);
    EXPECT_TRUE(record.IsMp3());
    EXPECT_EQ(services.MainWindow.callsStartingWith("WriteMp3TagsFromName"),
              QStringList{"WriteMp3TagsFromName(" + converted + ")"});
    EXPECT_TRUE(services.MainWindow.wasCalled("QueueEventSound"));
    EXPECT_TRUE(services.Integration.wasCalled("ShowCompletedNotice"));
}
