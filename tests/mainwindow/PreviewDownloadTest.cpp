// Playing a media download before it is finished: the progress window's play button, the copy of the
// received beginning opened with the desktop's application, and the player that plays a growing video.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "TestBytes.h"
#include "fakes/RecordingLauncher.h"
#include "dialogs/DownloadProgressF.h"
#include "foundation/Clock.h"
#include "foundation/Language.h"
#include "mainwindow/OpenCommands.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

// Points PATH at one folder while it lives, so that only the programs put there are found.
class OnlyPath
{
public:
    explicit OnlyPath(const QString &folder) : saved(qgetenv("PATH")) { qputenv("PATH", folder.toLocal8Bit()); }
    ~OnlyPath() { qputenv("PATH", saved); }

private:
    QByteArray saved;
};

class PreviewDownload : public ::testing::Test
{
protected:
    PreviewDownload() : form(created.form())
    {
        QDir().mkpath(saveDir);
        QDir().mkpath(binDir);
    }

    // A download of name whose first 5000 of 20000 bytes arrived.
    TDownloadFileData &partialDownload(const QString &name, const QString &contentType)
    {
        TDownloadFileData &download = addDownload(form);
        download.FileName = saveDir + name;
        download.SaveAs = name;
        download.ContentType = contentType;
        download.Size = data.size();
        download.DownloadedSize = 5000;
        TPartArray parts{};
        parts[0] = {0, 5000, data.size(), 0};
        QFile file(download.FileName + PartialFileSuffix);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data + EncodeTrailer(parts, "http://127.0.0.1/" + name.toUtf8()));
        return download;
    }

    // A player on PATH that writes the arguments it was started with into a file; asked for its version, it
    // only answers.
    QString installPlayer() const
    {
        const QString arguments = binDir + QStringLiteral("arguments.txt");
        const QString script = binDir + QStringLiteral("vlc");
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n[ \"$1\" = --version ] && echo 'VLC version 3.0.0' && exit 0\nprintf '%s\\n' \"$@\" > '" + arguments.toUtf8() + ".part'\n/bin/mv '" + arguments.toUtf8() +
                   ".part' '" + arguments.toUtf8() + "'\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return arguments;
    }

    QString previewOf(const QString &name) const { return form.PreviewDir + name; }

    CreatedForm created;
    TMainForm &form;
    RecordingLauncher launcher;
    const QString saveDir = created.folders.root() + QStringLiteral("dl/");
    const QString binDir = created.folders.root() + QStringLiteral("bin/");
    const OnlyPath path{binDir};
    const QByteArray data = randomBytes(20000, 3);
};

} // namespace

TEST_F(PreviewDownload, ThePlayButtonOpensACopyOfWhatArrived)
{
    TDownloadFileData &song = partialDownload(QStringLiteral("song.mp3"), QStringLiteral("audio/mpeg"));
    song.ShowProgressWindow(false);
    auto *window = dynamic_cast<TDownloadProgressForm *>(song.ProgressForm.get());
    ASSERT_NE(window, nullptr);
    window->UpdatePlayButton();
    EXPECT_TRUE(window->PlaySpeedButton->isEnabled());
    EXPECT_EQ(WithoutMnemonic(window->PlaySpeedButton->text()), QStringLiteral("Play"));

    window->PlaySpeedButton->click();
    ASSERT_EQ(launcher.Opened.size(), 1);
    EXPECT_EQ(launcher.Opened.first(), QUrl::fromLocalFile(previewOf(QStringLiteral("song.mp3"))));
    EXPECT_EQ(fileContent(previewOf(QStringLiteral("song.mp3"))), data.left(5000));
}

TEST_F(PreviewDownload, OnlyAPlayableDownloadWithoutAFollowUpIsOffered)
{
    struct Case
    {
        const char *what;
        const char *name;
        const char *contentType;
        qint64 downloaded;
        const char *nextURL;
        bool playable;
        const char *caption;
    };
    const Case cases[] = {
        {"a video with enough", "clip.mp4", "video/mp4", 5000, "", true, "Play video"},
        {"a video with too little", "clip.mp4", "video/mp4", 500, "", false, "Play video"},
        {"a video that goes on at another address", "clip.mp4", "video/mp4", 5000, "http://127.0.0.1/next", false,
         "Play video"},
        {"no media", "file.bin", "application/octet-stream", 5000, "", false, ""},
    };
    form.ProgrammOptions->ShowNeedMediaPlayerDialog = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadFileData &download = partialDownload(QString::fromLatin1(c.name), QString::fromLatin1(c.contentType));
        download.DownloadedSize = c.downloaded;
        download.nextturl = QString::fromLatin1(c.nextURL);
        QString caption;
        EXPECT_EQ(form.PreviewDownload(download.ID, caption, true), c.playable);
        EXPECT_EQ(WithoutMnemonic(caption), QString::fromLatin1(c.caption));
        EXPECT_EQ(form.PreviewDownload(download.ID, caption, false), c.playable);
    }
    EXPECT_EQ(launcher.Opened.size(), 1);
    QString caption;
    EXPECT_FALSE(form.PreviewDownload(-5, caption, true)) << "an id that is not in the list";
}

TEST_F(PreviewDownload, AGrowingVideoPlaysInThePlayerWithItsSeparateAudio)
{
    const QString arguments = installPlayer();
    TDownloadFileData &video = partialDownload(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
    TDownloadFileData &audio = partialDownload(QStringLiteral("clip.m4a"), QStringLiteral("audio/mp4"));
    video.PairedAudioID = audio.ID;
    form.Settings->WriteSetting(QStringLiteral("LastVideoPreviewDate"), QStringLiteral("1234"));

    QString caption;
    ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(arguments); }, 30000));
    EXPECT_EQ(fileContent(arguments), (video.FileName + PartialFileSuffix + QStringLiteral("\n:input-slave=") +
                                       audio.FileName + PartialFileSuffix + u'\n')
                                          .toUtf8());
    EXPECT_TRUE(launcher.Opened.isEmpty()) << "no copy is made";
    EXPECT_EQ(form.OpenCommands->VideoPreviewDay, int(std::floor(Clock().Now())));
    EXPECT_EQ(created.setting(QStringLiteral("LastVideoPreviewDate")), QString::number(form.OpenCommands->VideoPreviewDay));

    QFile::remove(arguments);
    video.aftvfile = created.folders.writeFile(QStringLiteral("dl/clip.part1.m4a"), "audio");
    ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(arguments); }, 30000));
    EXPECT_EQ(fileContent(arguments),
              (video.FileName + PartialFileSuffix + QStringLiteral("\n:input-slave=") + video.aftvfile + u'\n').toUtf8())
        << "the finished first part goes first";
}

TEST_F(PreviewDownload, WithoutThePlayerTheUserIsAskedUntilHeTicksTheBox)
{
    form.OpenCommands->PlayerPage = QStringLiteral("http://127.0.0.1/qk/player");
    TDownloadFileData &video = partialDownload(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
    form.ProgrammOptions->ShowNeedMediaPlayerDialog = true;
    QString caption;
    {
        ModalScript user;
        ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
        EXPECT_EQ(user.Boxes.size(), 1);
    }
    ASSERT_EQ(launcher.Opened.size(), 1) << "yes opens the player's page";
    EXPECT_TRUE(launcher.Opened.first().toString().contains(QStringLiteral("/qk/player")));

    {
        ModalScript user;
        user.TickDontAsk = true;
        user.Answers = {false};
        ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
        ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
        EXPECT_EQ(user.Boxes.size(), 1);
    }
    EXPECT_FALSE(form.ProgrammOptions->ShowNeedMediaPlayerDialog);
    ASSERT_EQ(launcher.Opened.size(), 3);
    EXPECT_EQ(launcher.Opened[1], QUrl::fromLocalFile(previewOf(QStringLiteral("clip.mp4"))));
    EXPECT_EQ(launcher.Opened[2], launcher.Opened[1]);
    EXPECT_EQ(fileContent(previewOf(QStringLiteral("clip.mp4"))), data.left(5000));
}

TEST_F(PreviewDownload, WithoutAPlayerPageTheCopyPlaysWithoutAsking)
{
    ASSERT_TRUE(form.OpenCommands->PlayerPage.isEmpty()) << "the project has no such page";
    TDownloadFileData &video = partialDownload(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
    form.ProgrammOptions->ShowNeedMediaPlayerDialog = true;
    ModalScript user;
    QString caption;
    ASSERT_TRUE(form.PreviewDownload(video.ID, caption, false));
    EXPECT_TRUE(user.Boxes.isEmpty());
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(previewOf(QStringLiteral("clip.mp4")))});
    EXPECT_EQ(fileContent(previewOf(QStringLiteral("clip.mp4"))), data.left(5000));
    EXPECT_TRUE(form.ProgrammOptions->ShowNeedMediaPlayerDialog);
}

TEST_F(PreviewDownload, TheInstalledPlayerIsFoundAndItsVersionReadOncePerExecutable)
{
    const QString installed = QStringLiteral("/usr/bin/vlc");
    ASSERT_TRUE(QFileInfo(installed).isExecutable()) << "tools/packages.sh installs vlc-bin";
    QProcess package;
    package.start(QStringLiteral("/usr/bin/dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("vlc-bin")});
    ASSERT_TRUE(package.waitForFinished(30000));
    const QRegularExpressionMatch packaged =
        QRegularExpression(QStringLiteral(R"(^(?:\d+:)?(\d+)\.(\d+))")).match(QString::fromLatin1(package.readAll()));
    ASSERT_TRUE(packaged.hasMatch());
    const double expected = packaged.captured(1).toInt() + packaged.captured(2).toInt() / 10.0;

    // The installed player, started through a script that counts its runs; the player refuses root, so
    // as root the script runs it as nobody.
    const QString runs = binDir + QStringLiteral("runs.txt");
    const QString script = binDir + QStringLiteral("vlc");
    created.folders.writeFile(QStringLiteral("bin/vlc"),
                              "#!/bin/sh\necho run >> '" + runs.toUtf8() +
                                  "'\nif [ \"$(/usr/bin/id -u)\" = 0 ]; then exec /usr/bin/setpriv --reuid=nobody "
                                  "--regid=nogroup --clear-groups /usr/bin/vlc \"$@\"; fi\nexec /usr/bin/vlc \"$@\"\n");
    QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
    TOpenCommands &commands = *form.OpenCommands;

    ASSERT_TRUE(commands.FindVlcPlayer());
    EXPECT_EQ(commands.VlcPath, script);
    ASSERT_TRUE(waitUntil([&] { return commands.VlcVersion > 0; }, 30000));
    EXPECT_DOUBLE_EQ(commands.VlcVersion, expected);

    EXPECT_TRUE(commands.FindVlcPlayer());
    // A replaced executable is read again; the second call above must not have run the old one.
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(script).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(commands.FindVlcPlayer());
    ASSERT_TRUE(waitUntil([&] { return fileContent(runs).count('\n') >= 2 && commands.VlcVersion > 0; }, 30000));
    EXPECT_DOUBLE_EQ(commands.VlcVersion, expected);
    EXPECT_EQ(fileContent(runs), "run\nrun\n");

    QFile::remove(script);
    EXPECT_FALSE(commands.FindVlcPlayer());
    EXPECT_TRUE(commands.VlcPath.isEmpty());
    EXPECT_EQ(commands.VlcVersion, 0);
}
