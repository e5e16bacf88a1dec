#include <QMutexLocker>
#include <gtest/gtest.h>

#include "mainwindow/ModalScript.h"
#include "PluginFolders.h"
#include "downloads/DownloadTypes.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/TagStrings.h"
#include "mainwindow/CreatedForm.h"
#include "services/IntegrationServices.h"
#include "transfer/DownloadFilesLock.h"

namespace {

// The program's window over the program's own list, with a plug-in that runs the host commands it is
// asked for through the interface it was attached to.
class HostCommands : public ::testing::Test
{
protected:
    HostCommands()
        : created(Settings{}, QStringList{}, false, nullptr,
                  [](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
                      makePluginFolder(pluginDir);
                      installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("host.so"));
                  }),
          form(created.form())
    {
        // Queued downloads stay queued: no test here wants a transfer.
        form.DownloadList->SchedulerGate = 0;
    }

    QString run(const QString &action, const QString &parameters = {})
    {
        return AppContext().Integration->SendEventTo(QStringLiteral("host.so"), QStringLiteral("host_command"),
                                                     action + u'\n' + parameters);
    }
    TDownloadFileData &add(quint8 state = StatePaused, qint32 nodeID = 1) { return addDownload(form, nodeID, state); }
    static QString idTag(const TDownloadFileData &download)
    {
        return QStringLiteral("<id>%1</id>").arg(download.ID);
    }

    CreatedForm created;
    TMainForm &form;
};

TEST_F(HostCommands, SingleDownloadQueriesAnswerForABareKnownIdOnly)
{
    TDownloadFileData &download = add();
    download.Comment = QStringLiteral("Überblick – 日本");
    download.TaskTag = QStringLiteral("<task>7</task>");
    download.MaxSections = 3;
    QString status;
    download.GetStatusXml(status);
    ASSERT_TRUE(status.contains(u"Überblick – 日本"));
    const QString id = QString::number(download.ID);

    struct Case
    {
        QString action;
        QString parameters;
        QString answer;
    } cases[] = {
        {"getdownloadinfobyid", id, status},
        {"GetDownloadInfoByID", id, status},
        {"getdownloadinfobyid", idTag(download), ""},
        {"getdownloadinfobyid", "abc", ""},
        {"getdownloadinfobyid", "999", ""},
        {"getdownloadinfobyid", "0", ""},
        {"getdownloadtaskbyid", id, "<task>7</task>"},
        {"getmaxsectionsbyid", id, "3"},
        {"getmaxsectionsbyid", "-1", ""},
        {"get downloadinfobyid", id, ""},
        {"nosuchcommand", id, ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.action + u' ' + test.parameters));
        EXPECT_EQ(run(test.action, test.parameters), test.answer);
    }
}

TEST_F(HostCommands, SetDownloadInfoChangesWhatTheTagsGive)
{
    form.Categories()->AddNode(40, TReservedNodeID::CategoriesRoot, 0, "Music", {}, {}, 0, 0);
    TDownloadFileData &download = add();
    download.SetSaveAs(QStringLiteral("kept.bin"));
    const QString url = download.URL;

    // Only the id: nothing changes, and the name stays without a filename tag.
    EXPECT_EQ(run("setdownloadinfobyid", idTag(download)), "1");
    EXPECT_EQ(download.SaveAs, "kept.bin");
    EXPECT_EQ(download.URL, url);

    EXPECT_EQ(run("setdownloadinfobyid",
                  idTag(download) +
                      "<url>http://127.0.0.1/new.bin</url><savepath>/srv/in</savepath>"
                      "<description>from plug-in</description><filename>named.bin</filename>"
                      "<sectionslimit>5</sectionslimit><category>40</category><referer>http://ref/</referer>"
                      "<cookies>a=1</cookies><mirror2>http://127.0.0.2/m.bin</mirror2>"
                      "<mirror1>http://127.0.0.3/m.bin</mirror1>"),
              "1");
    EXPECT_EQ(download.URL, "http://127.0.0.1/new.bin");
    EXPECT_EQ(download.SaveDir, "/srv/in/");
    EXPECT_EQ(download.Comment, "from plug-in");
    EXPECT_EQ(download.SaveAs, "named.bin");
    EXPECT_EQ(download.MaxSections, 5);
    EXPECT_EQ(download.NodeID, 40);
    EXPECT_EQ(download.Referer, "http://ref/");
    EXPECT_EQ(download.ExtraCookies, "a=1");
    ASSERT_NE(download.Mirrors, nullptr);
    EXPECT_EQ(download.Mirrors->GetCount(), 2);

    // An empty filename tag clears the name.
    EXPECT_EQ(run("setdownloadinfobyid", idTag(download) + "<filename></filename>"), "1");
    EXPECT_EQ(download.SaveAs, "");

    EXPECT_EQ(run("setdownloadinfobyid", "<id>999</id><description>x</description>"), "0");
    EXPECT_EQ(run("setdownloadinfobyid", "  "), "0");
    EXPECT_EQ(download.Comment, "from plug-in");
}

TEST_F(HostCommands, AddStringToLogAddsOneLineOfAValidKind)
{
    TDownloadFileData &download = add();
    struct Case
    {
        QString tags;
        QString answer;
        std::optional<TLogKind> kind; // of the line added
    } cases[] = {
        {"<logstring>sent</logstring><type>0</type>", "1", TLogKind::Sent},
        {"<logstring>failed</logstring><type>3</type>", "1", TLogKind::Error},
        {"<logstring>plain</logstring>", "1", TLogKind::Information},
        {"<logstring>odd</logstring><type>x</type>", "1", TLogKind::Information},
        {"<logstring>far</logstring><type>7</type>", "0", std::nullopt},
        {"<logstring></logstring><type>2</type>", "0", std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.tags));
        const size_t before = download.LogList.Items.size();
        EXPECT_EQ(run("addstringtolog", idTag(download) + test.tags), test.answer);
        ASSERT_EQ(download.LogList.Items.size(), before + (test.kind ? 1 : 0));
        if (test.kind) {
            EXPECT_EQ(download.LogList.Items.back().Kind, *test.kind);
            EXPECT_EQ(download.LogList.Items.back().Owner, 0);
            EXPECT_EQ(download.LogList.Items.back().Text, GetTagValue(test.tags, "logstring"));
        }
    }
    EXPECT_EQ(run("addstringtolog", "<id>999</id><logstring>x</logstring>"), "0");
}

TEST_F(HostCommands, DeleteIdMovesTheDownloadToTheTrash)
{
    TDownloadFileData &paused = add();
    TDownloadFileData &done = add(StateDownloaded);

    EXPECT_EQ(run("deleteid", "<id>999</id>"), "0");
    EXPECT_EQ(run("deleteid", idTag(paused) + "<completedonly>1</completedonly>"), "0");
    EXPECT_EQ(paused.NodeID, 1);
    EXPECT_EQ(run("deleteid", idTag(paused)), "1");
    EXPECT_EQ(paused.NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(run("DeleteID", idTag(done) + "<completedonly>1</completedonly>"), "1");
    EXPECT_EQ(done.NodeID, TReservedNodeID::Trash);
}

TEST_F(HostCommands, WindowsOfADownloadOpenForAKnownId)
{
    TDownloadFileData &download = add();
    EXPECT_EQ(run("showdownloadwindow", "<id>999</id>"), "0");
    EXPECT_EQ(run("showdownloadwindow", idTag(download)), "1");
    EXPECT_TRUE(download.IsProgressWindowVisible());

    ModalScript script;
    EXPECT_EQ(run("showdownloadproperties", idTag(download)), "1");
    EXPECT_EQ(script.Others.size(), 1);
    EXPECT_EQ(run("showdownloadproperties", "<id>999</id>"), "0");
}

TEST_F(HostCommands, ExternalDownloaderReportsAreQueuedAndItsLimitsTaken)
{
    const QString report = "<id>3</id><status>active</status>";
    EXPECT_EQ(run("setdownloadinfofromextdownloaderbyid", report), "0");
    {
        QMutexLocker lock(&DownloadFilesLock());
        EXPECT_EQ(form.DownloadList->ExternalNotifications, QStringList({report}));
    }

    EXPECT_EQ(run("setoptionsfromextdownloader", "<maxnumseed>4</maxnumseed><maxratio>25</maxratio>"), "");
    EXPECT_EQ(form.DownloadList->ExternalMax, 4);
    EXPECT_EQ(form.DownloadList->ExternalRatioLimit, 25);
    run("setoptionsfromextdownloader", "<maxratio>x</maxratio>");
    EXPECT_EQ(form.DownloadList->ExternalMax, 10);
    EXPECT_EQ(form.DownloadList->ExternalRatioLimit, 10);
}

} // namespace
