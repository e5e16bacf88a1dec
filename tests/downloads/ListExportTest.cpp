// Exporting the list as text lines and through the page template, read back from the written file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"

namespace {

class ListExportPassCountingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override { ++Passes; }
    int Passes = 0;
};

} // namespace

class ListExport : public ::testing::Test
{
protected:
    ListExport()
    {
        AppContext().ProgramDir = folders.root() + QStringLiteral("prog/");
        QDir().mkpath(AppContext().ProgramDir);
        services.MainWindow.LanguageTexts[{int(TLanguageSection::MainMenu), 11012}] = QStringLiteral("My & list");
    }

    // Adds a record with id and address; comment, referer and save folder derive from label.
    TDownloadFileData &add(qint32 id, const QString &url, const QString &comment = {}, qint32 nodeID = 1)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        if (!url.isEmpty())
            record.SetURL(url);
        record.ID = id;
        record.Comment = comment;
        record.Referer = QStringLiteral("http://ref.example/");
        record.SaveDir = QStringLiteral("/save/");
        record.NodeID = nodeID;
        record.Size = 1234;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }
    QString out(const QString &name) const { return folders.root() + name; }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writeTemplate(const QByteArray &content) const
    {
        QFile file(AppContext().ProgramDir + QStringLiteral("html.htm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    ListExportPassCountingList list{&options};
};

TEST_F(ListExport, LineFormFollowsTheFirstMarkerAfterThePathsFirstCharacter)
{
    add(1, QStringLiteral("http://h.example/a.bin"), QStringLiteral("  first\r\nsecond "));
    QDir().mkpath(out(QStringLiteral("dir.txtn")));
    const struct
    {
        const char *name;
        const char *line;
    } cases[] = {
        {"list.txtd.txt", "http://h.example/a.bin; first second"},
        {"LIST.TXTD.TXT", "http://h.example/a.bin"},
        {"a.txtr.txtd", "http://h.example/a.bin; first second"},
        {"b.txtr", "http://h.example/a.bin; http://ref.example/"},
        {"c.txtn", "http://h.example/a.bin; a.bin"},
        {"d.txts", "http://h.example/a.bin; /save/"},
        {"dir.txtn/plain.txt", "http://h.example/a.bin; a.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.ExportText(out(QString::fromLatin1(c.name)), {}), 1);
        EXPECT_EQ(read(out(QString::fromLatin1(c.name))), QByteArray(c.line) + "\r\n");
    }
}

TEST_F(ListExport, ChoosesDownloadsAndRunsAPassOnlyAfterATextExportOfSelected)
{
    add(1, QStringLiteral("http://h.example/one"), QStringLiteral("one"));
    add(2, QStringLiteral("http://h.example/trash"), QStringLiteral("trash"), 4);
    add(3, {}, QStringLiteral("no address"));
    add(4, QStringLiteral("h.example/ünï"), QStringLiteral("four"));
    writeTemplate("<!--{Download Start}-->{description}|<!--{Download End}-->");

    EXPECT_EQ(list.ExportText(out(QStringLiteral("all.txtd")), {}), 2);
    EXPECT_EQ(read(out(QStringLiteral("all.txtd"))),
              QByteArray("http://h.example/one; one\r\nhttp://h.example/ünï; four\r\n"));
    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("all.htm")), {}), 2);
    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("sel.htm")), QStringLiteral("2 1 ")), 2);
    EXPECT_EQ(list.Passes, 0);

    EXPECT_EQ(list.ExportText(out(QStringLiteral("sel.txtd")), QStringLiteral("2 3 99 1  2 ")), 3);
    EXPECT_EQ(read(out(QStringLiteral("sel.txtd"))),
              QByteArray("http://h.example/trash; trash\r\nhttp://h.example/one; one\r\n"
                         "http://h.example/trash; trash\r\n"));
    EXPECT_EQ(list.Passes, 1);

    EXPECT_EQ(list.ExportText(out(QStringLiteral("bad.txt")), QStringLiteral("1 12x ")), 0);
    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("bad.htm")), QStringLiteral("1 12x ")), 0);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("bad.txt"))));
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("bad.htm"))));
    EXPECT_EQ(list.Passes, 1);
}

TEST_F(ListExport, TemplateFillsEachPlaceholderOnceAndEscapesValues)
{
    add(7, QStringLiteral("http://h.example/a.bin"), QStringLiteral("<b>x</b> & co"));
    writeTemplate("<h1>{List Name} {Number Downloads}</h1>\n"
                  "<!--{Download Start}-->[{name}|{name}|{url}|{url}|{url}|{size}|{download date}|"
                  "{description}]<!--{Download End}-->\n</html>");

    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("p.html")), QStringLiteral("7 7 ")), 2);
    const QByteArray row = "<!--{Download Start}-->[a.bin|{name}|http://h.example/a.bin|http://h.example/a.bin|"
                           "{url}|1234||&lt;b&gt;x&lt;/b&gt; &amp; co]<!--{Download End}-->";
    EXPECT_EQ(read(out(QStringLiteral("p.html"))), "<h1>My &amp; list 2</h1>\r\n" + row + row + "\r\n</html>");
}

TEST_F(ListExport, ExportedAddressesCarryNoLogin)
{
    TDownloadFileData &record =
        add(5, QStringLiteral("ftp://ann:s%40cret@h.example:2121/a.bin"), QStringLiteral("c"));
    record.Referer = QStringLiteral("http://ann:secret@ref.example/page");
    writeTemplate("<!--{Download Start}-->{url}|<!--{Download End}-->");

    for (const char *name : {"plain.txtd", "referer.txtr"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(list.ExportText(out(QString::fromLatin1(name)), {}), 1);
        const QByteArray text = read(out(QString::fromLatin1(name)));
        EXPECT_TRUE(text.startsWith("ftp://h.example:2121/a.bin; ")) << text.toStdString();
        EXPECT_FALSE(text.contains("ann") || text.contains("cret")) << text.toStdString();
    }
    ASSERT_EQ(list.ExportHtml(out(QStringLiteral("page.htm")), {}), 1);
    EXPECT_EQ(read(out(QStringLiteral("page.htm"))),
              "<!--{Download Start}-->ftp://h.example:2121/a.bin|<!--{Download End}-->");
}

TEST_F(ListExport, TemplateProblems)
{
    add(1, QStringLiteral("http://h.example/a.bin"));
    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("none.htm")), {}), 0);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("none.htm"))));

    writeTemplate("<html>{name}<!--{Download Start}--></html>");
    EXPECT_EQ(list.ExportHtml(out(QStringLiteral("nomarker.htm")), {}), 1);
    EXPECT_EQ(read(out(QStringLiteral("nomarker.htm"))), QByteArray());
}

TEST_F(ListExport, ShippedTemplateLeavesNoPlaceholder)
{
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/html.htm"),
                AppContext().ProgramDir + QStringLiteral("html.htm"));
    add(1, QStringLiteral("http://h.example/a.bin"), QStringLiteral("note"));
    add(2, QStringLiteral("http://h.example/b.bin"));

    ASSERT_EQ(list.ExportHtml(out(QStringLiteral("page.htm")), {}), 2);
    const QString page = QString::fromUtf8(read(out(QStringLiteral("page.htm"))));
    EXPECT_EQ(page.count(QStringLiteral("<!--{Download Start}-->")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"http://h.example/b.bin\">http://h.example/b.bin</a>")));
    const QString withoutMarkers = QString(page).remove(QStringLiteral("<!--{Download Start}-->"))
                                       .remove(QStringLiteral("<!--{Download End}-->"));
    EXPECT_FALSE(withoutMarkers.contains(QRegularExpression(QStringLiteral("\\{[A-Za-z ]+\\}")))) << page.toStdString();
}
