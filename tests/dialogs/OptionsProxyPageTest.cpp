// The proxy page of the settings window: the proxy list behind its list view and its three proxy boxes,
// and the boxes that choose what is in force.
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ModalScript.h"
#include "OptionsFormFixture.h"
#include "dialogs/ProxyInfoF.h"
#include "foundation/ProxyList.h"
#include "services/MainWindowServices.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ProxyPage = 9;

// One proxy list, backed by a file in the test's data folder, is shared by the test and the page
// through services.MainWindow. The options name a proxy by its ID, whereas list rows and combo
// boxes use positions from 0, so most tests check that the two stay matched. Tests fill the list
// and the options first, then drive the page inside execute(), and often read the file back
// through a second TProxyList.
class OptionsProxyPageTest : public OptionsFormFixture
{
protected:
    // The list is a member of the fixture, so the pointer stays valid for the whole test.
    OptionsProxyPageTest() { services.MainWindow.Proxies = &proxies; }

    // Proxies added to an empty list get the IDs 1, 2, 3 in order. Only the server and type are
    // set; the port keeps its default, which shows as 3128. Type 0 is listed as HTTP and type 4 is
    // the FTP proxy.
    void addProxy(const char *server, int type = 0)
    {
        TProxyEntry entry;
        entry.Server = QLatin1String(server);
        entry.ProxyType = type;
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    }

    // The IDs in list order, so one comparison shows both what was removed and what was moved.
    QList<qint32> listedIDs() const
    {
        QList<qint32> ids;
        for (qsizetype index = 0; index < proxies.Records.size(); ++index)
            ids.append(proxies.GetIDAt(index));
        return ids;
    }

    // The raw bytes, to notice any rewriting of the file. A file that is missing or cannot be
    // opened gives the same empty result as an empty one.
    QByteArray listFile() const
    {
        QFile file(proxies.FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Gives null when the name or the control type does not match, and the tests use the result
    // without a check.
    template <typename Control> static Control *control(TOptionsForm &form, const char *name)
    {
        return form.findChild<Control *>(QLatin1String(name));
    }
    static QCheckBox *box(TOptionsForm &form, const char *name) { return control<QCheckBox>(form, name); }
    static QComboBox *combo(TOptionsForm &form, const char *name) { return control<QComboBox>(form, name); }
    static QTreeView *view(TOptionsForm &form) { return control<QTreeView>(form, "ProxyListView"); }
    static void selectRow(TOptionsForm &form, int row)
    {
        view(form)->setCurrentIndex(view(form)->model()->index(row, 0));
    }
    // Sent straight to the list view and handled before this returns, whichever widget has the
    // focus. Press and release are separate calls because the page edits on the press of
    // Ctrl+Enter but deletes on the release of Delete.
    static void sendKey(TOptionsForm &form, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(view(form), &event);
    }
    // Setting the index from code does not raise activated, which Qt keeps for a choice by the
    // user, so it is emitted by hand.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    TProxyList proxies{folders.dataDir() + u"plsh.dat"_s};
};

const QStringList useBoxes = {"UseHTTPProxyCheckBox", "UseHTTPSProxyCheckBox", "UseFTPProxyCheckBox"};
const QStringList serverBoxes = {"HTTPProxyServerComboBox", "HTTPSProxyServerComboBox",
                                 "FTPProxyServerComboBox"};

} // namespace

TEST_F(OptionsProxyPageTest, TickingAProxyForUseWithoutAnyProxyAsksForTheFirstOne)
{
    // First the editor is confirmed, then it is cancelled.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // Both the memory and the file are emptied, or the second round would start with the proxy
        // of the first.
        proxies.Records.clear();
        QFile::remove(proxies.FileName);
        // Left empty for the second round, so the script has no step for the editor and cancels
        // it.
        QList<std::function<void(TProxyInfoForm &)>> steps;
        if (ok)
            steps.append([](TProxyInfoForm &editor) {
                // Only the server is typed. Type and port keep the editor's defaults, which give
                // "web.lan:3128 (HTTP <Get>)" below.
                editor.ProxyServerEdit->setText(u"web.lan"_s);
                editor.OkSpeedButton->click();
            });
        // Must exist before the click: the editor is modal and runs inside click(), which returns
        // only when it is closed.
        ModalScript<TProxyInfoForm> script(steps);
        execute(ProxyPage, [&](TOptionsForm &form) {
            box(form, "UseHTTPProxyCheckBox")->click();
            // One editor opened, whether it was confirmed or cancelled.
            EXPECT_EQ(script.StepsTaken + script.Cancelled, 1);
            EXPECT_EQ(proxies.Records.size(), ok ? 1 : 0);
            EXPECT_EQ(view(form)->model()->rowCount(), ok ? 1 : 0);
            EXPECT_EQ(box(form, "UseHTTPProxyCheckBox")->isChecked(), ok);
            EXPECT_EQ(combo(form, "HTTPProxyServerComboBox")->currentText(),
                      ok ? u"web.lan:3128 (HTTP <Get>)"_s : QString());
            // The new proxy can be chosen in the other two boxes as well, but it is not chosen for
            // them.
            for (const char *name : {"HTTPSProxyServerComboBox", "FTPProxyServerComboBox"}) {
                EXPECT_EQ(combo(form, name)->count(), ok ? 1 : 0);
                EXPECT_EQ(combo(form, name)->currentIndex(), -1);
            }
            for (const QString &name : useBoxes)
                EXPECT_EQ(form.findChild<QCheckBox *>(name)->isChecked(),
                          ok && name == u"UseHTTPProxyCheckBox");
            // Apply is on even after a cancel, when the box has gone back to unticked.
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        });
        EXPECT_EQ(TProxyList(proxies.FileName).Records, proxies.Records); // saved either way
    }
}

// The first proxy, added while the boxes were empty, shows whole in the box that chose it, in each language.
TEST_F(OptionsProxyPageTest, TheFirstProxyShowsWholeInTheBoxThatChoseIt)
{
    for (const char *language : {"English", "German", "Russian", "Ukrainian"}) {
        SCOPED_TRACE(language);
        useLanguage(QLatin1String(language));
        proxies.Records.clear();
        QFile::remove(proxies.FileName);
        ModalScript<TProxyInfoForm> script({[](TProxyInfoForm &editor) {
            editor.ProxyServerEdit->setText(u"127.0.0.1"_s);
            editor.OkSpeedButton->click();
        }});
        execute(ProxyPage, [&](TOptionsForm &form) {
            box(form, "UseHTTPProxyCheckBox")->click();
            QComboBox &server = *combo(form, "HTTPProxyServerComboBox");
            // On failure this leaves only the lambda, not the test, so the form still closes and
            // the next language is tried.
            ASSERT_EQ(server.currentText(), u"127.0.0.1:3128 (HTTP <Get>)"_s);
            // Lets pending layout work finish, so that the width measured below is the final one.
            QCoreApplication::processEvents();
            QStyleOptionComboBox option;
            option.initFrom(&server);
            option.currentText = server.currentText();
            // The style is asked for the edit field alone, without frame and arrow. The text must
            // fit into that, not just into the whole width of the box.
            const int room =
                server.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &server).width();
            EXPECT_LE(server.fontMetrics().horizontalAdvance(server.currentText()), room) << server.width();
        });
    }
}

TEST_F(OptionsProxyPageTest, DeletingAProxyAsksAndLeavesTheBoxesThatChoseItWithoutChoice)
{
    for (const char *server : {"one.test", "two.test", "three.test"})
        addProxy(server);
    // HTTP uses one.test (ID 1) and HTTPS uses two.test (ID 2), so deleting the second row hits
    // one choice and must spare the other.
    options.UseHTTPProxy = options.UseHTTPSProxy = true;
    options.HTTPProxyServerID = 1;
    options.HTTPSProxyServerID = 2;
    execute(ProxyPage, [&](TOptionsForm &form) {
        selectRow(form, 1);
        // One answer for one question: the first Delete is refused, and the later ones find no
        // answer waiting.
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        sendKey(form, QEvent::KeyRelease, Qt::Key_Delete);
        EXPECT_EQ(listedIDs(), QList<qint32>({1, 2, 3}));
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());

        sendKey(form, QEvent::KeyPress, Qt::Key_Delete); // the key's release deletes
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).size(), 1);
        sendKey(form, QEvent::KeyRelease, Qt::Key_Delete); // unanswered: the countdown's Yes
        // value(1) is the second question and gives an empty string, not a crash, if it was never
        // asked.
        EXPECT_EQ(
            services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).value(1),
            u"ShowMessageBox(3, Question, Delete the proxy server two.test from the list?, 60, YES NO, YES)");
        EXPECT_EQ(listedIDs(), QList<qint32>({1, 3}));
        // The deletion is already in the file, although Apply has not been clicked.
        EXPECT_EQ(TProxyList(proxies.FileName).Records, proxies.Records);
        EXPECT_EQ(combo(form, "HTTPProxyServerComboBox")->currentText(), u"one.test:3128 (HTTP <Get>)");
        // The box loses its choice and does not slip to the proxy that moved up into position 1.
        EXPECT_EQ(combo(form, "HTTPSProxyServerComboBox")->currentIndex(), -1);
        EXPECT_TRUE(box(form, "UseHTTPSProxyCheckBox")->isChecked()); // the apply clears it
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // The last proxy gone, no proxy can be in use.
        for (int left = 2; left > 0; --left) {
            // IDs 1 and 3 are left, so row 0 is deleted twice. The row is selected anew each time,
            // since the button works on the selected row.
            selectRow(form, 0);
            form.findChild<QToolButton *>(u"DeleteHTTPProxyBitBtn"_s)->click();
        }
        EXPECT_TRUE(proxies.Records.isEmpty());
        for (const QString &name : useBoxes)
            EXPECT_FALSE(form.findChild<QCheckBox *>(name)->isChecked()) << name.toStdString();
        EXPECT_FALSE(form.findChild<QToolButton *>(u"DeleteHTTPProxyBitBtn"_s)->isEnabled());
    });
}

TEST_F(OptionsProxyPageTest, MovingAProxyKeepsEveryChoiceOnItsProxyAndSavesNothing)
{
    for (const char *server : {"one.test", "two.test", "three.test"})
        addProxy(server);
    // Adding records fills only the memory, so the list is saved here to give the final comparison
    // a file to start from.
    proxies.Save();
    const QByteArray saved = listFile();
    options.UseHTTPProxy = options.UseHTTPSProxy = true;
    options.HTTPProxyServerID = 1;
    options.HTTPSProxyServerID = 3;
    execute(ProxyPage, [&](TOptionsForm &form) {
        auto *up = form.findChild<QToolButton *>(u"ProxyMoveUpBitBtn"_s);
        auto *down = form.findChild<QToolButton *>(u"ProxyMoveDownBitBtn"_s);
        // With no row selected neither direction is offered. The first row can only go down and
        // the last only up.
        EXPECT_FALSE(up->isEnabled());
        EXPECT_FALSE(down->isEnabled());
        selectRow(form, 0);
        EXPECT_FALSE(up->isEnabled());
        EXPECT_TRUE(down->isEnabled());
        down->click();
        // IDs 1, 2, 3 become 2, 1, 3, and the selection moves along to row 1.
        EXPECT_EQ(listedIDs(), QList<qint32>({2, 1, 3}));
        EXPECT_EQ(view(form)->currentIndex().row(), 1);
        // Row 2 holds ID 3. Moving it up swaps it with ID 1 and gives 2, 3, 1.
        selectRow(form, 2);
        EXPECT_TRUE(up->isEnabled());
        EXPECT_FALSE(down->isEnabled());
        up->click();
        EXPECT_EQ(listedIDs(), QList<qint32>({2, 3, 1}));
        EXPECT_EQ(view(form)->currentIndex().row(), 1);
        EXPECT_EQ(view(form)->model()->index(2, 0).data(), u"one.test"_s);
        // HTTP still names ID 1, although that proxy went from position 0 to 2. A box that kept
        // its index would now show two.test.
        EXPECT_EQ(combo(form, "HTTPProxyServerComboBox")->currentText(), u"one.test:3128 (HTTP <Get>)");
        EXPECT_EQ(combo(form, "HTTPSProxyServerComboBox")->currentText(), u"three.test:3128 (HTTP <Get>)");
        EXPECT_EQ(combo(form, "FTPProxyServerComboBox")->currentIndex(), -1);
        // The options store IDs, which moving does not change, so there is nothing to apply.
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
    EXPECT_EQ(listFile(), saved);
}

TEST_F(OptionsProxyPageTest, TheListViewReadsEachRowFromTheListAndFollowsItsCount)
{
    TProxyEntry socks;
    socks.Server = u"socks.lan"_s;
    socks.Port = 1081;
    socks.ProxyType = 3;
    socks.User = u"ann"_s;
    // Two readable records surround one without an ID, so a bad row in the middle must not hide or
    // shift the row after it.
    proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, socks));
    proxies.AddRecord(u"<server>noid.lan</server>"_s);
    proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, socks));
    execute(ProxyPage, [&](TOptionsForm &form) {
        QAbstractItemModel *rows = view(form)->model();
        const auto cells = [rows](int row) {
            QStringList texts;
            for (int column = 0; column < rows->columnCount(); ++column)
                texts.append(rows->index(row, column).data().toString());
            return texts;
        };
        ASSERT_EQ(rows->rowCount(), 3);
        EXPECT_EQ(cells(0), QStringList({"socks.lan", "1081", "SOCKS5", "ann"}));
        EXPECT_EQ(cells(1), QStringList({"", "", "", ""})); // a record without id cannot be read
        // Gives a delayed correction of the row count its chance to run. The unreadable row 1 must
        // not be taken for a missing one.
        QCoreApplication::processEvents();
        EXPECT_EQ(rows->rowCount(), 3); // the count was right already

        proxies.Records.removeLast(); // changed behind the page's back
        // The model still counts three rows here, so index(2, column) is valid while the record
        // behind it is gone. The cells must come back empty, with no access past the end of the
        // list.
        EXPECT_EQ(cells(2), QStringList({"", "", "", ""}));
        // The count drops from 3 to 2 only when events are processed, not during the read itself.
        QCoreApplication::processEvents();
        EXPECT_EQ(rows->rowCount(), 2);
    });
}

TEST_F(OptionsProxyPageTest, CtrlEnterEditsTheSelectedLineWhichWithoutIdBecomesTheFirst)
{
    // Has server, port and type but no ID, so its cells are blank until an edit gives it one.
    proxies.AddRecord(u"<server>noid.lan</server><port>81</port><type>1</type>"_s);
    // The one step is used by the only key press that may open the editor. It confirms without
    // changing anything, so whatever differs afterwards comes from saving.
    ModalScript<TProxyInfoForm> script({[](TProxyInfoForm &editor) {
        EXPECT_EQ(editor.ProxyServerEdit->text(), u"noid.lan");
        editor.OkSpeedButton->click();
    }});
    execute(ProxyPage, [&](TOptionsForm &form) {
        sendKey(form, QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier); // no row selected
        EXPECT_EQ(script.StepsTaken, 0);
        selectRow(form, 0);
        sendKey(form, QEvent::KeyPress, Qt::Key_Return); // Enter alone does not edit
        EXPECT_EQ(script.StepsTaken, 0);
        sendKey(form, QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(script.StepsTaken, 1);
        // The port shows now because the record has an ID; before the edit this cell was empty.
        EXPECT_EQ(view(form)->model()->index(0, 1).data(), u"81"_s);
    });
    const TProxyList reloaded(proxies.FileName);
    ASSERT_EQ(reloaded.Records.size(), 1);
    // GetIDAt takes a position and GetProxyType an ID: the record at position 0 received ID 1 and
    // kept its type 1.
    EXPECT_EQ(reloaded.GetIDAt(0), 1);
    EXPECT_EQ(reloaded.GetProxyType(1), 1);
}

TEST_F(OptionsProxyPageTest, AnFTPProxyIsRefusedForHTTPAndHTTPSButServesFTP)
{
    // web.lan has ID 1 and position 0; files.lan is the FTP proxy with ID 2 and position 1.
    // Choosing index 1 below therefore means the FTP proxy.
    addProxy("web.lan");
    addProxy("files.lan", 4);
    options.UseHTTPProxy = options.UseFTPProxy = true;
    options.HTTPProxyServerID = options.FTPProxyServerID = 1;
    execute(ProxyPage, [&](TOptionsForm &form) {
        // The text is taken from the language table, so the test does not depend on its wording.
        const QString notice = u"ShowMessageBox(0, Error, "_s +
                               mainForm.LanguageText(TLanguageSection::UserMessages, 14281) +
                               u", 30, OK, OK)"_s;
        choose(combo(form, "HTTPProxyServerComboBox"), 1);
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s), QStringList{notice});
        // A refusal leaves the box without a choice; it does not return to web.lan. That differs
        // from the stored option, so Apply comes on.
        EXPECT_EQ(combo(form, "HTTPProxyServerComboBox")->currentIndex(), -1);
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // Switched off by hand, so that the next choice alone decides whether it comes on again.
        form.ApplySpeedButton->setEnabled(false);
        choose(combo(form, "HTTPSProxyServerComboBox"), 1); // not in use: any choice, nothing to apply
        EXPECT_EQ(combo(form, "HTTPSProxyServerComboBox")->currentIndex(), 1);
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        choose(combo(form, "FTPProxyServerComboBox"), 1);
        EXPECT_EQ(combo(form, "FTPProxyServerComboBox")->currentIndex(), 1);
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        // Still the one notice from the HTTP box: neither the unused HTTPS box nor the FTP box
        // objected.
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).size(), 1);

        // The apply's own check: refused the same, but nothing more to apply.
        box(form, "UseHTTPSProxyCheckBox")->setChecked(true);
        // Ticking the box may itself turn Apply on, so it is reset before the check is called.
        form.ApplySpeedButton->setEnabled(false);
        // Called with false, the check still shows the notice and clears the choice, but does not
        // turn Apply on.
        form.HTTPSProxyServerComboBoxChange(false);
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).size(), 2);
        EXPECT_EQ(combo(form, "HTTPSProxyServerComboBox")->currentIndex(), -1);
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsProxyPageTest, TheSystemSettingsAndTheUseBoxesDecideWhatIsInForce)
{
    addProxy("web.lan");
    options.UseHTTPProxy = true;
    options.HTTPProxyServerID = 1;
    options.UseProxyLocalAddressBypass = true;
    options.ProxyBypassAddresses = u"intra.lan"_s;
    execute(ProxyPage, [&](TOptionsForm &form) {
        // The page shows what is in force by background: the normal edit colour for a box in use,
        // the button colour for one that is not.
        const QColor window = QApplication::palette().color(QPalette::Base);
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        auto *bypass = box(form, "UseProxyLocalAddressBypassCheckBox");
        auto *bypassEdit = control<QLineEdit>(form, "ProxyBypassAddressesEdit");
        auto *reset = control<QPushButton>(form, "ResetProxyBypassBitBtn");
        // Tells by colour rather than by isEnabled(), because a server box that is not in force
        // can still be used.
        const auto inForce = [&form](const char *name) {
            return combo(form, name)->palette().color(QPalette::Base);
        };
        EXPECT_EQ(inForce("HTTPProxyServerComboBox"), window);
        EXPECT_EQ(inForce("HTTPSProxyServerComboBox"), buttonFace);
        EXPECT_TRUE(combo(form, "HTTPSProxyServerComboBox")->isEnabled()); // still usable
        EXPECT_TRUE(bypass->isEnabled() && bypassEdit->isEnabled() && reset->isEnabled());

        // With the system's settings in use, the three use boxes, the server colours and the
        // bypass controls must all give way together.
        box(form, "UseIEProxySettingsCheckBox")->click();
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        for (const QString &name : useBoxes)
            EXPECT_FALSE(form.findChild<QCheckBox *>(name)->isEnabled()) << name.toStdString();
        EXPECT_EQ(inForce("HTTPProxyServerComboBox"), buttonFace);
        EXPECT_FALSE(bypass->isEnabled() || bypassEdit->isEnabled() || reset->isEnabled());
        EXPECT_EQ(bypassEdit->palette().color(QPalette::Base), buttonFace);

        // The second click undoes it: HTTP is still ticked, so the bypass controls return as well.
        box(form, "UseIEProxySettingsCheckBox")->click();
        EXPECT_TRUE(box(form, "UseHTTPProxyCheckBox")->isEnabled());
        EXPECT_TRUE(bypassEdit->isEnabled());
        box(form, "UseHTTPProxyCheckBox")->click(); // no proxy in use: nothing to bypass
        EXPECT_FALSE(bypass->isEnabled() || bypassEdit->isEnabled());
        // Any one of the three uses is enough to bring the bypass back, not only HTTP.
        box(form, "UseFTPProxyCheckBox")->click();
        EXPECT_TRUE(bypassEdit->isEnabled());

        form.ApplySpeedButton->setEnabled(false);
        reset->click();
        // The reset replaces "intra.lan" and does not add to it.
        EXPECT_EQ(bypassEdit->text(), u"<local> 10.0.0.* 192.168.*.*");
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        form.ApplySpeedButton->setEnabled(false);
        // Unticking the bypass locks its address field and the reset button, and counts as a
        // change.
        bypass->click();
        EXPECT_FALSE(bypassEdit->isEnabled() || reset->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsProxyPageTest, APasswordWithMarkupSurvivesTheFileAndASecondEdit)
{
    // Looks like the end of its own field followed by a type of 3. Stored as it stands, it would
    // be read back as "a" with the type 3; the checks for the full password and type 2 would then
    // fail.
    const QString password = u"a</password><type>3</type>&b"_s;
    // One step for each editor opened: the first fills in a new proxy, the second sees it after a
    // trip through the file and confirms it unchanged.
    ModalScript<TProxyInfoForm> script({[&](TProxyInfoForm &editor) {
                                            editor.ProxyTypeComboBox->setCurrentIndex(2);
                                            editor.ProxyServerEdit->setText(u"socks.lan"_s);
                                            editor.ProxyPortEdit->setText(u"1080"_s);
                                            editor.ProxyPasswordEdit->setText(password);
                                            editor.OkSpeedButton->click();
                                        },
                                        [&](TProxyInfoForm &editor) {
                                            EXPECT_EQ(editor.ProxyPasswordEdit->text(), password);
                                            EXPECT_EQ(editor.ProxyTypeComboBox->currentIndex(), 2);
                                            editor.OkSpeedButton->click();
                                        }});
    // Declared outside the lambda because services.MainWindow will point to it, and the form may
    // still use it while closing.
    TProxyList reloaded(proxies.FileName);
    execute(ProxyPage, [&](TOptionsForm &form) {
        form.findChild<QToolButton *>(u"AddHTTPProxyBitBtn"_s)->click();
        // Read from the file and put in place of the first list, so the edit starts from what was
        // saved and not from the record in memory.
        reloaded = TProxyList(proxies.FileName);
        services.MainWindow.Proxies = &reloaded;
        selectRow(form, 0);
        form.findChild<QToolButton *>(u"EditHTTPProxyBitBtn"_s)->click();
    });
    EXPECT_EQ(script.StepsTaken, 2);
    const TProxyList again(proxies.FileName);
    ASSERT_EQ(again.Records.size(), 1);
    // The first list still holds the record as it was added. Equality means that reading, editing
    // and saving once more changed nothing, so markup is not escaped twice.
    EXPECT_EQ(again.Records, proxies.Records);
    TProxyEntry entry;
    ASSERT_TRUE(again.GetProxy(1, entry));
    EXPECT_EQ(entry.Password, password);
    EXPECT_EQ(entry.ProxyType, 2);
}

TEST_F(OptionsProxyPageTest, TheApplyRefusesAnFTPProxyForHTTPAndSwitchesOffAUseWhoseProxyIsGone)
{
    // IDs 1, 2, 3 stand at positions 0, 1, 2. HTTP gets the FTP proxy (ID 2), HTTPS the one that
    // is about to be deleted (ID 3).
    addProxy("web.lan");
    addProxy("files.lan", 4);
    addProxy("third.lan");
    options.UseHTTPProxy = options.UseHTTPSProxy = true;
    options.HTTPProxyServerID = 2; // the load shows an FTP proxy as it finds it
    options.HTTPSProxyServerID = 3;
    execute(ProxyPage, [&](TOptionsForm &form) {
        EXPECT_EQ(combo(form, "HTTPProxyServerComboBox")->currentIndex(), 1);
        // Row 2 is third.lan. The question has no answer prepared, so it ends in Yes and leaves
        // HTTPS ticked without a proxy.
        selectRow(form, 2);
        form.findChild<QToolButton *>(u"DeleteHTTPProxyBitBtn"_s)->click();
        form.ApplySpeedButton->click();
        // Only the FTP refusal counts here: the question about deleting is no Error box, and HTTPS
        // is switched off without a notice.
        EXPECT_EQ(services.MainWindow
                      .callsStartingWith(u"ShowMessageBox(0, Error, "_s +
                                         mainForm.LanguageText(TLanguageSection::UserMessages, 14281))
                      .size(),
                  1);
        EXPECT_FALSE(box(form, "UseHTTPProxyCheckBox")->isChecked());
        EXPECT_FALSE(box(form, "UseHTTPSProxyCheckBox")->isChecked());
        // The apply cleared two boxes itself, yet that must not leave new changes waiting.
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
    // Checked after the form has closed: the options themselves were switched off, not only the
    // boxes on the page.
    EXPECT_FALSE(options.UseHTTPProxy);
    EXPECT_FALSE(options.UseHTTPSProxy);
}
