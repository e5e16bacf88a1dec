// The File menu's export and import of lists, driven through the commands and their dialogs.
#include <QAction>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "fakes/CallbackAddWindow.h"
#include "ModalScript.h"
#include "downloads/HistoryFileList.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListExport.h"

using namespace Qt::StringLiterals;

namespace {

// Minutes stay at zero, so the records and the fake clock differ by whole hours only.
TDateTime listExportCommandsAt(int year, int month, int day, int hour)
{
    return toDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, 0)));
}

// A file that cannot be opened gives the text <missing>, so a failed comparison tells an absent
// file from an empty one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}


// The program's window on 15 May 2026 at noon with three history records of that day.
class ListExportCommands : public ::testing::Test
{
protected:
    // The add window's callback writes to opened, which is declared before created and so outlives
    // the window that may still call it.
    ListExportCommands()
        : clock(listExportCommandsAt(2026, 5, 15, 12)),
          created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &) {
                          // Closed at once, so that its slot is free for the next one.
                          return std::make_unique<CallbackAddWindow>(
                              [this](const TAddRequest &request) {
                                  opened.append(request.URL);
                                  return 0;
                              },
                              true);
                      };
                  }),
          form(created.form()), exports(*form.ListExport)
    {
        // The second record carries angle brackets in its file name and its description to show
        // the escaping in a page; the third has an empty description. All three end before the
        // clock's noon.
        record("/d/a.zip", "http://127.0.0.1/a.zip", "first", 10, 9);
        record("/d/<b>x<b>.zip", "http://127.0.0.1/x.zip", "a <i>note</i>", 20, 10);
        record("/e/c.bin", "http://127.0.0.1/c.bin", "", 30, 11);
    }

    void record(const QString &file, const QString &url, const QString &description, qint64 size, int hour)
    {
        const TDateTime done = listExportCommandsAt(2026, 5, 15, hour);
        form.History->Flush(THistoryFileData(file, url, description, size, done - 1, done).GetXML(), true);
    }
    // The export of all rows needs a download in the list, as the command does.
    void showHistory()
    {
        addDownload(form);
        form.CategoryView->SelectCategoryNode(THistoryNodeID::Today);
        // A failed ASSERT in a helper leaves only the helper, so the calling test goes on after
        // it.
        ASSERT_EQ(form.DownloadView->HistoryRows.size(), 3);
    }
    void writeTemplate(const QByteArray &content) const
    {
        // WriteOnly truncates, so a second call in one test replaces the first template. The file
        // closes when the function returns, before an export reads it.
        QFile file(AppContext().ProgramDir + QStringLiteral("html.htm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Runs an export command that the user answers with file; the boxes that it showed.
    QStringList exportTo(QAction *command, const QString &file)
    {
        ModalScript user;
        user.Files = {file};
        // QAction::trigger does nothing on a disabled action, so the commands are brought up to
        // date with the rows and the selection first.
        form.UpdateListCommands();
        command->trigger();
        // The file dialogs gather over all calls of a test, while the boxes returned are those of
        // this call alone.
        dialogs += user.FileDialogs;
        return user.Boxes;
    }
    QString out(const QString &name) const { return created.folders.root() + name; }
    QString exported(int count) const
    {
        return form.MainText(12063).replace(QLatin1String("%1"), QString::number(count));
    }

    FakeClock clock;
    QStringList opened;
    CreatedForm created;
    TMainForm &form;
    TListExport &exports;
    QStringList dialogs;
};

} // namespace

// No template is written here, so a page name fails with text 12064 and leaves no file behind. The
// same download goes out as text right after, so the failure belongs to the page format and not to
// the list.
TEST_F(ListExportCommands, DownloadsToAPageWithoutTemplateWriteNothingAndTellTheFailure)
{
    addDownload(form);
    form.RefreshDownloadRows();
    EXPECT_EQ(exportTo(exports.ExportAllAction, out(QStringLiteral("x.htm"))),
              QStringList{form.MainText(12064)});
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("x.htm"))));

    EXPECT_EQ(exportTo(exports.ExportAllAction, out(QStringLiteral("x.txt"))), QStringList{exported(1)});
    // The last line ends with CR LF too.
    EXPECT_EQ(read(out(QStringLiteral("x.txt"))), "http://127.0.0.1/file1.bin\r\n");
}

TEST_F(ListExportCommands, TheFirstExportStartsInTheListsFolderLaterOnesWhereTheUserLeft)
{
    addDownload(form);
    QDir().mkpath(out(QStringLiteral("elsewhere")));
    // The first export is saved in the subfolder, which becomes the starting folder of the second
    // dialog. The second file goes elsewhere again, but only the starting folders are compared.
    exportTo(exports.ExportAllAction, out(QStringLiteral("elsewhere/a.txt")));
    exportTo(exports.ExportAllAction, out(QStringLiteral("b.txt")));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0], u"ExportSaveDialog "_s + QDir(AppContext().DataDir + u"lists"_s).absolutePath());
    EXPECT_EQ(dialogs[1], u"ExportSaveDialog "_s + QDir(out(u"elsewhere"_s)).absolutePath());
}

TEST_F(ListExportCommands, HistoryRowsAsTextLines)
{
    showHistory();
    // The extension picks the line format: txtd gives the address, a semicolon and the local file,
    // while txt gives the address alone.
    EXPECT_EQ(exportTo(exports.ExportAllAction, out(QStringLiteral("list.txtd"))), QStringList{exported(3)});
    EXPECT_EQ(read(out(QStringLiteral("list.txtd"))),
              "http://127.0.0.1/a.zip;/d/a.zip\r\nhttp://127.0.0.1/x.zip;/d/<b>x<b>.zip\r\n"
              "http://127.0.0.1/c.bin;/e/c.bin\r\n");
    exportTo(exports.ExportAllAction, out(QStringLiteral("list.txt")));
    EXPECT_EQ(read(out(QStringLiteral("list.txt"))),
              "http://127.0.0.1/a.zip\r\nhttp://127.0.0.1/x.zip\r\nhttp://127.0.0.1/c.bin\r\n");

    // The rows are named in the order 2, 0, yet the file lists a.zip before c.bin: the export
    // follows the rows and not the order of selection.
    selectRows(form, {2, 0});
    EXPECT_EQ(exportTo(exports.ExportSelectedAction, out(QStringLiteral("sel.txt"))),
              QStringList{exported(2)});
    EXPECT_EQ(read(out(QStringLiteral("sel.txt"))), "http://127.0.0.1/a.zip\r\nhttp://127.0.0.1/c.bin\r\n");
}

TEST_F(ListExportCommands, HistoryRowsThroughThePageTemplate)
{
    showHistory();
    // The part between the two markers is filled in for a row, and the markers themselves stay in
    // the page. A third {url} is there because only the first two are replaced, and the {name}
    // after the end marker has to come through untouched.
    writeTemplate("<h1>{List Name}: {Number Downloads}</h1>"
                  "<!--{Download Start}-->[{name}|{url}|{url}|{url}|{size}|{category}|{saveto}|{description}]"
                  "<!--{Download End}-->{name}");
    selectRows(form, {1});
    EXPECT_EQ(exportTo(exports.ExportSelectedAction, out(QStringLiteral("p.htm"))), QStringList{exported(1)});
    // For row 1 the name and the description are escaped, {category} becomes empty and {saveto} is
    // the folder /d without the file name.
    EXPECT_EQ(
        read(out(QStringLiteral("p.htm"))),
        "<h1>" + WithoutMnemonic(form.MainText(12110)).toUtf8() +
            ": 1</h1><!--{Download Start}-->[&lt;b&gt;x&lt;b&gt;.zip|http://127.0.0.1/x.zip|"
            "http://127.0.0.1/x.zip|{url}|20||/d|a &lt;i&gt;note&lt;/i&gt;]<!--{Download End}-->{name}");

    // A start marker without its end marker makes the template unusable: the failure text is shown
    // and no half page is written.
    writeTemplate("<!--{Download Start}-->{name}");
    EXPECT_EQ(exportTo(exports.ExportAllAction, out(QStringLiteral("half.htm"))),
              QStringList{form.MainText(12064)});
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("half.htm"))));
}

TEST_F(ListExportCommands, AFileThatCannotBeWrittenShowsTheSystemsErrorAndNoSuccess)
{
    addDownload(form);
    // The folder "missing" does not exist, so opening the file fails. The box has to name the path
    // and differ from both the success text and the template's failure text.
    const QStringList boxes = exportTo(exports.ExportAllAction, out(QStringLiteral("missing/a.txt")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(out(QStringLiteral("missing/a.txt")))) << boxes[0].toStdString();
    EXPECT_NE(boxes[0], exported(1));
    EXPECT_NE(boxes[0], form.MainText(12064));

    // The dialog opens a folder instead of choosing it, so a folder's name is given to the export itself.
    showHistory();
    QDir().mkpath(out(QStringLiteral("taken.txt")));
    QString error;
    // A folder already has this name. The count returned is 0 and the reason arrives through the
    // error pointer.
    EXPECT_EQ(exports.ExportHistoryText(out(QStringLiteral("taken.txt")), false, &error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ListExportCommands, PartialFilesOpenAtMostTwentyAddWindowsAndRestartTheirOwnDownloads)
{
    TDownloadFileData &owned = addDownload(form);
    const QString folder = out(QStringLiteral("parts/"));
    // The partial file's name is the download's file name with .QKF added; that is how the import
    // can tell that the list already has this download.
    owned.FileName = folder + QStringLiteral("owned.bin");
    created.folders.writeFile(QStringLiteral("parts/owned.bin.QKF"), "partial");
    QStringList names{QStringLiteral("owned.bin.QKF")};
    for (int i = 1; i <= 25; ++i) {
        const QByteArray url = "http://127.0.0.1/f" + QByteArray::number(i) + ".bin";
        // The file names are padded to two digits, f01 to f25, while the addresses inside are not.
        // An opened address of f1.bin therefore comes from the file's content and not from its
        // name.
        names << QStringLiteral("f%1.bin.qkf").arg(i, 2, 10, QChar(u'0'));
        // The content is one byte, the marker, then the address filled with zero bytes to 250. For
        // f1.bin the address has 23 characters, so 227 zeros follow.
        created.folders.writeFile(u"parts/"_s + names.last(),
                                  QByteArray("x") + "UURRLL" + url + QByteArray(250 - url.size(), '\0'));
    }
    form.ProgrammOptions->DefaultSaveFolder = folder;
    ModalScript user;
    // Several files are answered as one string of quoted names parted by spaces.
    user.Files = {u'"' + names.join(QStringLiteral("\" \"")) + u'"'};
    exports.ImportQKFFilesAction->trigger();

    // Of the 25 unknown files the last five open nothing. The owned one comes first in the list
    // but takes none of the twenty places.
    ASSERT_EQ(opened.size(), 20);
    EXPECT_EQ(opened.first(), u"http://127.0.0.1/f1.bin"_s);
    EXPECT_EQ(opened.last(), u"http://127.0.0.1/f20.bin"_s);
    EXPECT_TRUE(created.list->Duties.contains(QStringLiteral("StartByIDs(%1 , false, false)").arg(owned.ID)))
        << created.list->Duties.join(u'\n').toStdString();
}
