// The site explorer's window over host engines whose listing jobs only record: "Go", the tree, the file
// list with its filter, columns and sorting, the status bar, closing and the stored placement.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include "EventLoop.h"
#include "ExplorerFormFixture.h"
#include "widgets/ExplorerRows.h"

namespace {

TEST_F(ExplorerForm, GoOpensOnlyFTPAddressesAndPutsTheSchemeInFrontOfATypedHost)
{
    const struct
    {
        QString typed;
        QString refusal; // the message's text; empty: opened
        QString host;
        QString folderPath;
    } cases[] = {
        {"files.test/pub", "", "files.test", "/pub/"},
        {"http://x", "Not an address: ftp://", "", ""},
        {"ab", "Not an address: ftp://", "", ""},
        {"FTP://Other.test/a/b/", "", "Other.test", "/a/b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        form = makeForm();
        services.MainWindow.Calls.clear();
        go(c.typed);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(services.MainWindow.Calls,
                      QStringList{"ShowMessageBox(0, Warning, " + c.refusal + ", 30, OK, OK)"});
            EXPECT_TRUE(form->Hosts.empty());
            continue;
        }
        EXPECT_TRUE(services.MainWindow.Calls.isEmpty()) << services.MainWindow.Calls.join(u'\n').toStdString();
        ASSERT_EQ(form->Hosts.size(), 1u);
        EXPECT_EQ(form->Hosts[0]->HostName, c.host);
        ASSERT_TRUE(selectedFolder());
        EXPECT_EQ(selectedFolder()->Path(), c.folderPath);
        EXPECT_EQ(started.last(), c.folderPath);
        EXPECT_EQ(form->URLComboBox->currentText(), "ftp://" + c.host + c.folderPath);
        EXPECT_EQ(form->windowTitle(), "Tarvelo Explorer - [" + c.host + "]");
    }
}

TEST_F(ExplorerForm, EnterInTheAddressBoxPressesGoOnceAndGoIsTheBoldDefaultWhileTheBarHasTheFocus)
{
    QLineEdit *edit = form->URLComboBox->lineEdit();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    EXPECT_TRUE(form->URLSpeedButton->isDefault());
    EXPECT_TRUE(form->URLSpeedButton->font().bold());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_FALSE(form->URLSpeedButton->isDefault());
    EXPECT_FALSE(form->URLSpeedButton->font().bold());

    edit->setText(QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox")).size(), 1);
    EXPECT_EQ(form->URLComboBox->count(), 0);
    edit->setText(QStringLiteral("files.test/pub"));
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(form->Hosts.size(), 1u);
    EXPECT_EQ(started, QStringList{"/pub/"});
    EXPECT_EQ(form->URLComboBox->count(), 1);
}

TEST_F(ExplorerForm, AnHTTPProxyChosenForFTPIsReportedAndGoGoesOn)
{
    options.UseFTPProxy = true;
    options.FTPProxyServerID = 7; // no proxy list: an unknown id counts as an HTTP proxy
    go(QStringLiteral("ftp://files.test/"));
    ASSERT_FALSE(services.MainWindow.Calls.isEmpty());
    EXPECT_EQ(services.MainWindow.Calls.first(), "ShowMessageBox(0, Warning, HTTP proxy, 60, OK, OK)");
    EXPECT_EQ(form->Hosts.size(), 1u);
    EXPECT_EQ(started, QStringList{"/"});
}

// Each user lists in a session of its own, which the tree names by its user; an address naming no user
// goes to the server's first session.
TEST_F(ExplorerForm, TwoLoginsOnOneServerListInSessionsOfTheirOwn)
{
    go(QStringLiteral("ftp://alice@files.test/a/"));
    go(QStringLiteral("ftp://bob@FILES.test/b/"));
    ASSERT_EQ(form->Hosts.size(), 2u);
    EXPECT_EQ(form->Hosts[0]->User, "alice");
    EXPECT_EQ(form->Hosts[1]->User, "bob");
    ASSERT_EQ(form->TreeView->topLevelItemCount(), 2);
    EXPECT_EQ(form->TreeView->topLevelItem(0)->text(0), "ftp://alice@files.test");
    EXPECT_EQ(form->TreeView->topLevelItem(1)->text(0), "ftp://bob@FILES.test");
    EXPECT_EQ(started, (QStringList{"/a", "/b"}));
    go(QStringLiteral("ftp://files.test/c/"));
    EXPECT_EQ(form->Hosts.size(), 2u);
    ASSERT_EQ(form->Hosts[0]->Queue.size(), 1);
    EXPECT_EQ(form->Hosts[0]->Queue[0]->Path(), "/c");
}

TEST_F(ExplorerForm, OpenURLHandsItsLoginToTheListingJobOnce)
{
    form->OpenURL(QStringLiteral("ftp://files.test/pub/"), QStringLiteral("ann"), QStringLiteral("pw"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(started, (QStringList{"login ann pw 999999", "/pub"}));
    go(QStringLiteral("ftp://files.test/other/"));
    EXPECT_EQ(form->Hosts[0]->Queue.size(), 1);
    EXPECT_EQ(started.filter(QStringLiteral("login")).size(), 1);
}

TEST_F(ExplorerForm, TheFilterShowsFilesOfTheListedExtensionsAndThoseWithoutAnyAndTheStatusBarCountsThem)
{
    options.UseFilterModeFTPExp = 1;
    options.DownloadExtensions = QStringLiteral("ZIP EXE");
    options.FTPExpDownloadExtensions = QStringLiteral("TXT");
    form = makeForm();
    go(QStringLiteral("ftp://files.test/pub/"));
    listed(selectedFolder(), {"..", "c/", "a/", "b/", "one.zip", "two.exe", "README", "three.txt", "four.zip.part"},
           {0, 0, 0, 0, 100, 20, 3, 4000, 50000});
    form->ShowFolderInList(selectedFolder(), false);
    EXPECT_EQ(column(0), (QStringList{"..", "a", "b", "c", "one.zip", "README", "two.exe"}));
    EXPECT_EQ(column(1), (QStringList{"", "", "", "", "zip", "", "exe"}));
    EXPECT_EQ(column(2), (QStringList{"", "", "", "", "100", "3", "20"}));
    EXPECT_EQ(column(4).value(4), "ftp://files.test/pub/one.zip");
    EXPECT_EQ(form->StatusPanels[1]->text(), "3 folders");
    EXPECT_EQ(form->StatusPanels[2]->text(), "3 files shown");
    EXPECT_EQ(form->StatusPanels[3]->text(), "123 bytes");

    // The list is used as stored: lower-case entries match nothing.
    options.UseFilterModeFTPExp = 2;
    options.FTPExpDownloadExtensions = QStringLiteral("zip txt");
    form->ShowFolderInList(nullptr, false);
    EXPECT_EQ(column(0), (QStringList{"..", "a", "b", "c", "README"}));
    options.UseFilterModeFTPExp = 0;
    form->ShowFolderInList(nullptr, false);
    EXPECT_EQ(form->ListView->topLevelItemCount(), 9);
    EXPECT_EQ(form->StatusPanels[2]->text(), "5 files");
}

// An icon theme of one generic text icon, for the time of a test.
class TextIconTheme
{
public:
    explicit TextIconTheme(const QString &folder)
        : savedPaths(QIcon::themeSearchPaths()), savedName(QIcon::themeName())
    {
        QDir().mkpath(folder + QStringLiteral("tv/16x16/mimetypes"));
        QFile index(folder + QStringLiteral("tv/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=tv\nDirectories=16x16/mimetypes\n\n"
                        "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n");
        index.close();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        image.save(folder + QStringLiteral("tv/16x16/mimetypes/text-x-generic.png"));
        QIcon::setThemeSearchPaths({folder});
        QIcon::setThemeName(QStringLiteral("tv"));
    }
    ~TextIconTheme()
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedName);
    }

private:
    QStringList savedPaths;
    QString savedName;
};

TEST_F(ExplorerForm, FileIconsAreFetchedOncePerExtensionAndAgainAfterASkinChange)
{
    const TextIconTheme theme(folders.root() + QStringLiteral("icons/"));
    go(QStringLiteral("ftp://files.test/"));
    listed(selectedFolder(), {"a.patch", "b.PATCH", "c", "d.we ird"});
    TFileFolder *root = selectedFolder();
    const auto iconOf = [root](const char *name) { return root->FindChild(QLatin1String(name))->IconIndex; };
    EXPECT_EQ(iconOf("a.patch"), 5);
    EXPECT_EQ(iconOf("b.PATCH"), 5);
    EXPECT_EQ(iconOf("c"), -1);
    EXPECT_EQ(iconOf("d.we ird"), -1);
    EXPECT_EQ(form->IconNames.value(5), "patch");
    EXPECT_EQ(form->ListView->topLevelItem(0)->data(0, ImageRole).toInt(), 5);

    // A skin change empties the list's images: no node keeps an index into the old list.
    form->ApplySkin(true);
    EXPECT_EQ(form->IconNames.size(), 5);
    EXPECT_EQ(iconOf("a.patch"), -1);
    form->ShowFolderInList(nullptr, false);
    EXPECT_EQ(iconOf("a.patch"), 5);
    EXPECT_EQ(form->LVIconsImageList.size(), 6);
}

TEST_F(ExplorerForm, AfterASkinChangeEachFileShowsItsOwnExtensionsIconWhateverOrderTheyAreFetchedIn)
{
    const TextIconTheme theme(folders.root() + QStringLiteral("icons/"));
    go(QStringLiteral("ftp://files.test/"));
    listed(selectedFolder(), {"a.patch", "b.txt"});
    const auto iconNames = [this] {
        QStringList names;
        for (int row = 0; row < form->ListView->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = form->ListView->topLevelItem(row);
            names.append(item->text(0) + u' ' + form->IconNames.value(item->data(0, ImageRole).toInt()));
        }
        return names;
    };
    EXPECT_EQ(iconNames(), QStringList({"a.patch patch", "b.txt txt"}));

    // The main window's call after a skin change; the list then fills in the other order.
    form->ApplySkin(false);
    form->ListViewColumnClick(0);
    EXPECT_EQ(iconNames(), QStringList({"b.txt txt", "a.patch patch"}));
    EXPECT_EQ(form->IconNames.indexOf(QStringLiteral("txt")), 5);
}

TEST_F(ExplorerForm, AHeaderClickSortsByItsColumnAndASecondReversesTheOrder)
{
    options.Settings().WriteSetting(QStringLiteral("FTPExpSortByIndex"), QStringLiteral("3"));
    form = makeForm();
    go(QStringLiteral("ftp://files.test/"));
    listed(selectedFolder(), {"b.txt", "a.zip", "c.exe"}, {30, 20, 10});
    EXPECT_EQ(column(0), (QStringList{"c.exe", "a.zip", "b.txt"}));
    EXPECT_EQ(markedColumn(), 2);
    EXPECT_EQ(markName(), "SortUP");

    form->ListView->header()->sectionClicked(0);
    EXPECT_EQ(column(0), (QStringList{"a.zip", "b.txt", "c.exe"}));
    EXPECT_EQ(setting("FTPExpSortByIndex"), "1");
    EXPECT_EQ(markedColumn(), 0);
    EXPECT_EQ(markName(), "SortUP");
    form->ListView->header()->sectionClicked(0);
    EXPECT_EQ(column(0), (QStringList{"c.exe", "b.txt", "a.zip"}));
    EXPECT_EQ(setting("FTPExpSortByIndex"), "-1");
    EXPECT_EQ(markName(), "SortDown");

    // Without the type column the second shown column is the size.
    form->LVCTypeAction->trigger();
    EXPECT_FALSE(options.FTPExplorerColumnVisible[1]);
    EXPECT_FALSE(form->LVCTypeAction->isChecked());
    EXPECT_EQ(form->ListView->columnCount(), 4);
    EXPECT_EQ(form->ListView->headerItem()->text(1), "Size");
    form->ListView->header()->sectionClicked(1);
    EXPECT_EQ(form->SortBy, 3);
    EXPECT_EQ(column(0), (QStringList{"c.exe", "a.zip", "b.txt"}));
    EXPECT_EQ(column(1), (QStringList{"10", "20", "30"}));
    EXPECT_EQ(markedColumn(), 1);
}

TEST_F(ExplorerForm, TheColumnSwitchesKeepTheWidthsAndTheDestroyedWindowStoresThem)
{
    form->ListView->setColumnWidth(0, 230);
    form->LVCDateTimeAction->trigger();
    EXPECT_EQ(options.FTPExplorerColumnWidth[0], 230);
    EXPECT_EQ(form->ListView->columnCount(), 4);
    EXPECT_EQ(form->ListView->columnWidth(0), 230);
    form->ListView->setColumnWidth(0, 10); // below the minimum
    EXPECT_EQ(form->ListView->columnWidth(0), 100);
    form.reset();
    EXPECT_EQ(setting("ListViewFTPExpCVisible").left(9), "1#1#1#0#1");
}

TEST_F(ExplorerForm, ActivatingListItemsWalksTheTree)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    go(QStringLiteral("ftp://files.test/a/b/"));
    TFileFolder *b = selectedFolder();
    ASSERT_EQ(b->Path(), "/a/b");
    listed(b, {"..", "c/", "f.txt"});
    ASSERT_EQ(column(0), (QStringList{"..", "c", "f.txt"}));

    const auto activate = [this](int row) {
        QTreeWidgetItem *item = form->ListView->topLevelItem(row);
        form->ListView->setCurrentItem(item);
        const QPoint place = form->ListView->visualItemRect(item).center();
        QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, {}, place);
        QTest::mouseDClick(form->ListView->viewport(), Qt::LeftButton, {}, place);
    };
    activate(2);
    EXPECT_EQ(mainForm.callsStartingWith(QStringLiteral("AddUrlFromSiteExplorer")),
              QStringList{"AddUrlFromSiteExplorer(ftp://files.test/a/b/f.txt, , )"});
    EXPECT_EQ(selectedFolder(), b);

    activate(0);
    ASSERT_TRUE(selectedFolder());
    EXPECT_EQ(selectedFolder()->Path(), "/a");
    EXPECT_EQ(form->URLComboBox->currentText(), "ftp://files.test/a");

    form->TreeView->setCurrentItem(form->FindNode(b));
    activate(1);
    ASSERT_TRUE(selectedFolder());
    EXPECT_EQ(selectedFolder()->Path(), "/a/b/c/");
    ASSERT_EQ(form->Hosts[0]->Queue.size(), 1); // behind "/a", still being listed
    EXPECT_EQ(form->Hosts[0]->Queue[0]->Path(), "/a/b/c/");
}

TEST_F(ExplorerForm, TheTreeShowsEachFolderStateAndKeepsExpansion)
{
    go(QStringLiteral("ftp://files.test/"));
    TFileFolder *root = selectedFolder();
    ASSERT_EQ(root->ListState(), lsListing);
    listed(root, {"x/", "y/", "z/", "f.txt"});
    root->FindChild(QStringLiteral("y"))->SetListState(lsFailed);
    root->FindChild(QStringLiteral("z"))->SetListState(lsListing);
    form->RepaintTree();
    QTreeWidgetItem *hostNode = form->TreeView->topLevelItem(0);
    EXPECT_EQ(hostNode->text(0), "ftp://files.test");
    ASSERT_EQ(hostNode->childCount(), 3);
    const auto image = [](const QTreeWidgetItem *node) { return node->data(0, ImageRole).toInt(); };
    EXPECT_EQ(image(hostNode), 2);
    EXPECT_EQ(image(hostNode->child(0)), 6);
    EXPECT_EQ(image(hostNode->child(1)), 8);
    EXPECT_EQ(image(hostNode->child(2)), 9);

    form->TreeView->setCurrentItem(hostNode->child(0));
    EXPECT_EQ(image(hostNode->child(0)), 9); // listed for the first time
    TFileFolder *x = selectedFolder();
    EXPECT_EQ(started.last(), "/x/");
    listed(x, {"inner/"});
    EXPECT_EQ(image(form->FindNode(x)), 5);
    form->FindNode(x)->setExpanded(false);
    EXPECT_FALSE(x->Expanded);
    root->SetListState(lsFailed);
    form->RebuildTree();
    EXPECT_EQ(image(form->TreeView->topLevelItem(0)), 3);
    EXPECT_FALSE(form->FindNode(x)->isExpanded());
    EXPECT_EQ(form->FindNode(x)->childCount(), 1);
}

TEST_F(ExplorerForm, ClosingKeepsTheHostsOrFreesThemAsTheOptionSays)
{
    form->OpenURL(QStringLiteral("ftp://files.test/pub/"), {}, {});
    listed(selectedFolder(), {"a.txt"});
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(started.last(), "stop");
    form->OpenURL({}, {}, {});
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(form->Hosts.size(), 1u);

    options.UseFreeOnExitFTPExp = true;
    form->close();
    EXPECT_TRUE(form->Hosts.empty());
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ShownFolder, nullptr);
    EXPECT_EQ(form->windowTitle(), "Tarvelo Explorer");
    form->OpenURL({}, {}, {});
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 0);
    EXPECT_TRUE(form->URLComboBox->currentText().isEmpty());
}

TEST_F(ExplorerForm, ThePlacementOutlivesTheWindowAndUnreadableValuesTakeTheDefaults)
{
    form->setGeometry(60, 40, 500, 400);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Splitter->setSizes({200, 500});
    form.reset();
    EXPECT_EQ(setting("FTPExpFormLeft"), "60");
    EXPECT_EQ(setting("FTPExpFormTop"), "40");
    EXPECT_EQ(setting("FTPExpFormWidth"), "500");
    EXPECT_EQ(setting("FTPExpFormHeight"), "400");
    EXPECT_EQ(setting("FTPExpTreeViewWidth"), "200");
    form = makeForm();
    EXPECT_EQ(form->geometry(), QRect(60, 40, 500, 400));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->Splitter->sizes().value(0), 200);

    options.Settings().WriteSetting(QStringLiteral("FTPExpFormWidth"), QStringLiteral("x"));
    options.Settings().WriteSetting(QStringLiteral("FTPExpFormWindowState"), QStringLiteral("1"));
    options.Settings().WriteSetting(QStringLiteral("FTPExpTreeViewWidth"), QStringLiteral("1"));
    form = makeForm();
    EXPECT_EQ(form->geometry(), QRect(60, 40, 900, 400));
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->Splitter->sizes().value(0), 4);
    form->hide();

    options.Settings().WriteSetting(QStringLiteral("FTPExpFormWindowState"), QStringLiteral("2"));
    form = makeForm();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    form.reset();
    EXPECT_EQ(setting("FTPExpFormWidth"), "900"); // only the normal state's size is written
    EXPECT_EQ(setting("FTPExpFormWindowState"), "2");
}

TEST_F(ExplorerForm, TheFavouritesComeFromTheDataFolder)
{
    EXPECT_TRUE(form->Favorites->Items.empty());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVELO_FIXTURES_DIR "/favorites/work.xml"),
                            folders.dataDir() + QStringLiteral("favorites.xml")));
    form = makeForm();
    ASSERT_EQ(form->Favorites->Items.size(), 2u);
    EXPECT_EQ(form->Favorites->Items[1]->User, "ann");
}

TEST_F(ExplorerForm, APasswordInTheAddressIsNeverShownNorStored)
{
    form->show();
    go(QStringLiteral("ftp://ann:s3cr3t@files.test/pub/"));
    listed(selectedFolder(), {"a.txt", "b.txt"});
    form->ListView->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(form->StatusPanels[0]->text(), "ftp://ann@files.test/pub/a.txt");
    EXPECT_EQ(form->URLComboBox->currentText(), "ftp://ann@files.test/pub");
    form->ListView->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(form->StatusPanels[0]->text(), "2 selected, 0 bytes");
    QStringList texts = {form->windowTitle(), form->URLComboBox->currentText()};
    for (int i = 0; i < form->URLComboBox->count(); ++i)
        texts.append(form->URLComboBox->itemText(i));
    for (QLabel *panel : form->StatusPanels)
        texts.append(panel->text());
    QFile history(AppContext().TempDir + QStringLiteral("FTPExpURLComboBox.hnt"));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    texts.append(QString::fromUtf8(history.readAll()));
    EXPECT_TRUE(texts.filter(QStringLiteral("s3cr3t")).isEmpty()) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.last().contains(QStringLiteral("ftp://ann@files.test/pub")));
    // The listing job still gets the password.
    EXPECT_EQ(selectedFolder()->GetURL(), "ftp://ann:s3cr3t@files.test/pub");
}

TEST_F(ExplorerForm, RowsDraggedFromTheFileListNameThatListAndNoOther)
{
    go(QStringLiteral("ftp://files.test/a/"));
    listed(selectedFolder(), {"f.txt", "g.txt"});
    const QModelIndex row = form->ListView->model()->index(1, 0);
    const std::unique_ptr<QMimeData> dragged(form->ListView->model()->mimeData({row}));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(ExplorerRowsList(*dragged), form->ListView);

    const std::unique_ptr<QMimeData> tree(form->TreeView->model()->mimeData({form->TreeView->model()->index(0, 0)}));
    ASSERT_TRUE(tree);
    EXPECT_EQ(ExplorerRowsList(*tree), nullptr) << "the folder tree's drags are no file rows";

    QMimeData foreign;
    const QByteArray source = ExplorerRowsSource(*form->ListView);
    foreign.setData(ExplorerRowsMimeType, "1" + source.mid(source.indexOf(':')));
    EXPECT_EQ(ExplorerRowsList(foreign), nullptr) << "the same list in another process";
}

} // namespace
