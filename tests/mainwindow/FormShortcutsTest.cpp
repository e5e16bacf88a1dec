// The main window's own keys, which win over the commands' shortcuts, and Esc in the category tree.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "dialogs/SearchNewF.h"
#include "downloads/MyNodes.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/FormShortcuts.h"

namespace {

// Short names for the modifier sets, so that a row of the case table below fits on a line.
constexpr Qt::KeyboardModifiers NoKeys = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The shown window with its keyboard's modifiers faked; the find window, the category window and the
// placeholders of commands not built yet are recorded.
class FormShortcuts : public ::testing::Test
{
protected:
    // The parts are replaced before the form is built, so the form has the recording versions from
    // its start. They write to Pending and FindWindows through this, which works because those
    // members are declared, and so constructed, before created.
    FormShortcuts()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                      // Counts the call and returns at once, so a find command leaves no modal
                      // window that would block the test.
                      parts.RunFindWindow = [this](TFindStruct &, const QString &) {
                          ++FindWindows;
                          return 0;
                      };
                      // The form is told that there is a tray, whatever the machine running the
                      // test has.
                      parts.SystemTrayAvailable = [] { return true; };
                  }),
          form(created.form())
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        // Held is read anew at each call, so a test can change the held modifiers between two
        // questions without touching the real keyboard.
        form.FormShortcuts->KeyboardState = [this] { return Held; };
        // Answers cancel after noting the node, so that Alt+Enter in the tree can be checked by ID
        // without a window to close.
        form.CategoryView->EditNodeWindow = [this](TMyNode &node, int) {
            Edited.append(node.ID);
            return int(MessageBoxCancel);
        };
        userCategory = form.Categories()->AddNode(-1, TReservedNodeID::DefaultCategory,
                                                  quint8(TNodeType::UserCategory), "mine", "/tmp/", "", 0, 0,
                                                  nullptr)
                           ->ID;
        // Built again after AddNode, so that the tree treeFocused selects in holds the new
        // category.
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::DefaultCategory);
    }

    // The download category with these downloads selected and the list focused.
    void inDownloads(const QList<const TDownloadFileData *> &selected, qint32 node = TReservedNodeID::DefaultCategory)
    {
        // The category comes first, since the downloads are selected in the list that it shows.
        // The focus comes last because Alt+Enter depends on which view has it.
        form.CategoryView->SelectCategoryNode(node);
        selectDownloads(form, selected);
        form.DownloadView->ListView->setFocus();
    }
    // A web page shown; the tree is not asked, so that no page opens.
    void inWeb() { form.CategoryView->SetShowingCategoryID(TReservedNodeID::PortalRoot); }
    // The history with these rows selected and the list focused.
    void inHistory(const QList<int> &rows)
    {
        form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
        selectRows(form, rows);
        form.DownloadView->ListView->setFocus();
    }
    void treeFocused(qint32 node)
    {
        form.CategoryView->SelectCategoryNode(node);
        form.CategoryView->TreeView->setFocus();
    }
    // Puts one row into the history. The name is also the end of the address, so two calls with
    // different names differ in both.
    void record(const QString &file)
    {
        const TDateTime done = 46000;
        form.History->Flush(THistoryFileData(file, "http://127.0.0.1/" + file, "", 10, done - 1, done).GetXML(), true);
    }
    // Sends a real key event through Qt, unlike the table test, which asks ShortcutFor directly.
    // The modifiers are given twice: Held is what the form's KeyboardState reports, and the
    // argument of keyClick is what Qt's own shortcut matching sees. Both must agree, or the window
    // and the commands would judge different keys.
    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        // An add window shown before may have taken the activation.
        form.activateWindow();
        // A failed assertion here leaves press only; the calling test goes on without the key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        Held = modifiers;
        // The key goes to the native window and not to a widget, so Qt itself picks the focused
        // widget and tries the shortcuts on the way.
        QTest::keyClick(form.windowHandle(), Qt::Key(key), modifiers);
        Held = NoKeys;
    }

    // Held, Pending, FindWindows and Edited stand before created, so they are destroyed after the
    // form whose callbacks use them. The reference form comes last because it is bound to what
    // created holds.
    Qt::KeyboardModifiers Held = NoKeys;
    QStringList Pending;
    int FindWindows = 0;
    QList<qint32> Edited;
    qint32 userCategory = 0;
    CreatedForm created;
    TMainForm &form;
};

// Asks for the command of a key without pressing it, so no command runs and the rows stay
// independent of what the commands would do.
TEST_F(FormShortcuts, EachKeyGoesToItsCommandByTheHeldKeysTheViewAndTheFocus)
{
    TDownloadFileData &plain = addDownload(form);
    TDownloadFileData &external = addDownload(form);
    // A non-empty extdid is what makes a download external here; two are needed because one
    // external download and two give different answers.
    external.extdid = "e1";
    TDownloadFileData &external2 = addDownload(form);
    external2.extdid = "e2";
    TDownloadFileData &trashed = addDownload(form, TReservedNodeID::Trash);
    // Two records, as the history rows below select the row numbers 0 and 1.
    record("a.bin");
    record("b.bin");
    using enum TFormShortcut;
    struct Case
    {
        const char *name;
        // A function and not a prepared state: the rows share one form, so each view must be set
        // up right before its own check.
        std::function<void()> show;
        Qt::KeyboardModifiers held;
        int key;
        TFormShortcut command;
    };
    // Rows for one key stand together and differ in one condition. For Alt+Enter, one external
    // download gives Properties, two external ones give None, and a plain one with an external one
    // gives Properties again, so the number of selected rows alone does not decide.
    const Case cases[] = {
        {"Ctrl+F3 in the downloads", [&] { inDownloads({&plain}); }, Ctrl, Qt::Key_F3, WebSearch},
        {"F3 in the downloads", [&] { inDownloads({&plain}); }, NoKeys, Qt::Key_F3, FindNext},
        {"F3 on a web page", [&] { inWeb(); }, NoKeys, Qt::Key_F3, WebSearch},
        {"Ctrl+N", [&] { inDownloads({}); }, Ctrl, Qt::Key_N, AddDownload},
        {"N alone", [&] { inDownloads({}); }, NoKeys, Qt::Key_N, None},
        {"Ctrl+F4 on a web page", [&] { inWeb(); }, Ctrl, Qt::Key_F4, CloseWebPanel},
        {"Ctrl+F4 in the history", [&] { inHistory({0}); }, Ctrl, Qt::Key_F4, CloseHistory},
        {"F4 alone in the history", [&] { inHistory({0}); }, NoKeys, Qt::Key_F4, None},
        {"Ctrl+F4 in a download category", [&] { inDownloads({&plain}); }, Ctrl, Qt::Key_F4, None},
        {"Alt+Enter on one download", [&] { inDownloads({&plain}); }, Alt, Qt::Key_Return, Properties},
        {"Alt+keypad Enter on one download", [&] { inDownloads({&plain}); }, Alt, Qt::Key_Enter, Properties},
        {"Enter alone", [&] { inDownloads({&plain}); }, NoKeys, Qt::Key_Return, None},
        {"Alt+Enter without a selection", [&] { inDownloads({}); }, Alt, Qt::Key_Return, None},
        {"Alt+Enter in the trash", [&] { inDownloads({&trashed}, TReservedNodeID::Trash); }, Alt, Qt::Key_Return,
         None},
        {"Alt+Enter on one external download", [&] { inDownloads({&external}); }, Alt, Qt::Key_Return, Properties},
        {"Alt+Enter on two external downloads", [&] { inDownloads({&external, &external2}); }, Alt, Qt::Key_Return,
         None},
        {"Alt+Enter on a plain and an external download", [&] { inDownloads({&plain, &external}); }, Alt,
         Qt::Key_Return, Properties},
        {"Alt+Enter on one history row", [&] { inHistory({1}); }, Alt, Qt::Key_Return, Properties},
        {"Alt+Enter on two history rows", [&] { inHistory({0, 1}); }, Alt, Qt::Key_Return, None},
        {"Alt+Enter in the tree", [&] { treeFocused(userCategory); }, Alt, Qt::Key_Return, EditNode},
        {"Alt+Enter with the focus elsewhere", [&] { form.CategoryView->TreeView->clearFocus(); form.setFocus(); },
         Alt, Qt::Key_Return, None},
        {"Ctrl+Shift+F", [&] { inDownloads({&plain}); }, CtrlShift, Qt::Key_F, WebSearch},
        {"Ctrl+F in the downloads", [&] { inDownloads({&plain}); }, Ctrl, Qt::Key_F, None},
        {"Ctrl+F on a web page", [&] { inWeb(); }, Ctrl, Qt::Key_F, WebSearch},
        {"Shift+F", [&] { inDownloads({&plain}); }, Qt::ShiftModifier, Qt::Key_F, None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        Held = c.held;
        EXPECT_EQ(form.FormShortcuts->ShortcutFor(c.key), c.command);
        // inWeb changed the shown category behind the tree's back, so it is put back the same way;
        // otherwise the next row would start from a web view.
        if (form.CategoryView->IsWebView())
            form.CategoryView->SetShowingCategoryID(TReservedNodeID::DefaultCategory);
    }
}

// The extra action stands for a command with the shortcut Ctrl+F4. Its counter rises when the
// window leaves the key alone and stays put when the window takes it, so both outcomes are seen
// with one key.
TEST_F(FormShortcuts, AKeyTheWindowTakesRunsItsCommandOnceAndReachesNoCommandsShortcut)
{
    QAction closer;
    closer.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    int closings = 0;
    QObject::connect(&closer, &QAction::triggered, [&] { ++closings; });
    form.addAction(&closer);
    TDownloadFileData &download = addDownload(form);
    inDownloads({&download});

    press(Qt::Key_F3, NoKeys);
    EXPECT_EQ(FindWindows, 1) << "find next asks for a text, and the F3 command does not run too";
    press(Qt::Key_F, Ctrl);
    EXPECT_EQ(FindWindows, 2) << "Ctrl+F is the find command's own";
    press(Qt::Key_F4, Ctrl);
    EXPECT_EQ(closings, 1) << "a download category leaves Ctrl+F4 to the commands";

    press(Qt::Key_N, Ctrl);
    TFileInfoForm *addWindow = form.AddWindows().StartUpWindow;
    ASSERT_NE(addWindow, nullptr);
    EXPECT_TRUE(addWindow->isVisible());
    EXPECT_FALSE(addWindow->PropertiesMode());
    // Hidden so that the next press can get the main window active again.
    addWindow->hide();

    record("a.bin");
    inHistory({0});
    press(Qt::Key_F4, Ctrl);
    // Still 1 from the press in the download category: this time the window took Ctrl+F4 for the
    // history.
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(form.CategoryView->ShowingCategoryID(), TReservedNodeID::DefaultCategory) << "the history closed";

    treeFocused(userCategory);
    press(Qt::Key_Return, Alt);
    EXPECT_EQ(Edited, QList<qint32>{userCategory});

    // Must exist before the key that opens the search window, as it collects the windows that open
    // from here on.
    ModalScript script;
    press(Qt::Key_F3, Ctrl);
    ASSERT_EQ(script.Others.size(), 1);
    EXPECT_NE(qobject_cast<const TNewSearchForm *>(script.Others[0]), nullptr);
    press(Qt::Key_F, CtrlShift);
    ASSERT_EQ(script.Others.size(), 2);
    EXPECT_EQ(script.Others[1], script.Others[0]) << "one web-search window, kept";
    // Unchanged since Ctrl+F, so neither web-search key ran the find command as well.
    EXPECT_EQ(FindWindows, 2);
}

TEST_F(FormShortcuts, EscInTheTreeHidesTheWindow)
{
    treeFocused(TReservedNodeID::DefaultCategory);
    // Checked first, so that the false afterwards can only come from the key.
    ASSERT_TRUE(form.MainWindowShown());
    press(Qt::Key_Escape, NoKeys);
    EXPECT_FALSE(form.MainWindowShown());
    // Either way of leaving the screen will do.
    EXPECT_TRUE(form.isHidden() || form.isMinimized());
}

} // namespace
