/*
 * Exercises the window helpers on real Qt widgets: word moves in URLs, forms placed on the
 * desktop, tray balloons, and find settings that outlive the object holding them. The word-break
 * rule is first called directly with a table of cases, then reached through key and mouse events
 * sent to line edits and combo boxes, so the later tests depend on its installation as well. Both
 * combo box tests and the line edit tests share one address and thus the same cursor stops. The
 * settings test goes through the program's settings store, before and after the life of a
 * TFindStruct.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "foundation/Regk4z.h"
#include "widgets/FindStruct.h"
#include "widgets/WindowHelpers.h"

namespace {

// It has 24 characters. The delimiter runs end before 7 (after "://"), 9 (after the first dot), 17
// (after the slash) and 21 (after the last dot); the comma at 18 is there to show that it makes no
// stop.
const QString Address = QStringLiteral("http://a.example/x,y.zip");

void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // sendEvent delivers the event before it returns, so callers can read the cursor position
    // right after a press.
    QApplication::sendEvent(target, &event);
}

// The cursor positions that Ctrl+key reaches one after another from start, until it stops moving.
QList<int> stops(QWidget *target, QLineEdit *edit, int start, int key)
{
    edit->setCursorPosition(start);
    QList<int> positions;
    // Twenty presses bound the loop in case the cursor never comes to rest, for instance by
    // jumping to and fro.
    for (int k = 0; k < 20; ++k) {
        press(target, key, Qt::ControlModifier);
        // The press that changes nothing is not recorded, so the final position stands in the list
        // once.
        if (!positions.isEmpty() && positions.last() == edit->cursorPosition())
            break;
        positions.append(edit->cursorPosition());
    }
    return positions;
}

// Double-clicks the first point of edit whose nearest cursor position is cursorPosition.
void doubleClick(QLineEdit *edit, int cursorPosition)
{
    // Placing the cursor also drops a selection left by an earlier step, so the text read
    // afterwards comes from this double-click.
    edit->setCursorPosition(cursorPosition);
    QPointF local(0, edit->height() / 2);
    // The scan goes pixel by pixel and ends at the right edge at the latest. The wanted position
    // must therefore be in view, or the click lands at the edge.
    while (local.x() < edit->width() && edit->cursorPositionAt(local.toPoint()) != cursorPosition)
        local.rx() += 1;
    QMouseEvent event(QEvent::MouseButtonDblClick, local, edit->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(edit, &event);
}

} // namespace

TEST(WindowHelpers, UrlWordBreakRule)
{
    struct Case
    {
        const char *text;
        int index;
        TWordBreakAction action;
        // The key pressed before the call. The table has the same text and index with 0 and with
        // the Right arrow, because the answer depends on it for MoveLeft and IsDelimiter.
        int lastKey;
        int answer;
    };
    const auto right = TWordBreakAction::MoveRight;
    const auto left = TWordBreakAction::MoveLeft;
    const auto isDelimiter = TWordBreakAction::IsDelimiter;
    // Going left in "a.b.c" from 4, the dot at 3 touches the cursor and is passed over; the next
    // dot is at 1, so the answer is 2, just behind it. From 2 the dot at 1 is passed over in the
    // same way and nothing is left, which gives 0.
    const Case cases[] = {
        {"http://a.example/x,y.zip", 0, right, 0, 7},   // past "://" in one step
        {"http://a.example/x,y.zip", 17, right, 0, 21}, // the comma is no stop
        {"http://a.example/x,y.zip", 21, right, 0, 24}, // none left: the end
        {"a b/", 2, right, 0, 4},                       // a trailing delimiter ends at the end
        {"a_b[c] d", 0, right, 0, 7},                   // underscore and brackets are word characters
        {"a\\b^c+d", 0, right, 0, 2},
        {"a\\b^c+d", 2, right, 0, 4},
        {"a.b.c", 4, left, 0, 2},       // the delimiter right before the cursor is skipped...
        {"a.b.c", 4, left, Qt::Key_Right, 4}, // ...except after the Right arrow
        {"a.b.c", 2, left, 0, 0},
        {".abc", 4, left, 0, 0}, // the first character is never a stop
        {"a,b", 3, left, 0, 0},
        {"a.b", 1, isDelimiter, 0, 1},
        {"a.b", 1, isDelimiter, Qt::Key_Right, 0},
        {"a,b", 1, isDelimiter, 0, 0},
        {"a.b", 9, right, 0, 3}, // an index beyond the text is its end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.index));
        EXPECT_EQ(UrlWordBreakProc(QString::fromLatin1(c.text), c.index, c.action, c.lastKey), c.answer);
    }
}

TEST(WindowHelpers, EditBoxesOfAFormFollowTheWordBreak)
{
    QDialog form;
    auto *edit = new QLineEdit(Address, &form);
    edit->resize(400, edit->sizeHint().height()); // the whole address in view for the double-clicks
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    combo->setEditText(Address);
    auto *password = new QLineEdit(Address, &form);
    password->setEchoMode(QLineEdit::Password);
    InstallUrlWordBreak(&form);
    InstallUrlWordBreak(&form); // a second install changes nothing

    const QList<int> forward = {7, 9, 17, 21, 24};
    EXPECT_EQ(stops(edit, edit, 0, Qt::Key_Right), forward);
    // The combo box is tried through itself and through its line edit, since a key event can be
    // sent to either and both must give the same stops.
    EXPECT_EQ(stops(combo, combo->lineEdit(), 0, Qt::Key_Right), forward);
    EXPECT_EQ(stops(combo->lineEdit(), combo->lineEdit(), 0, Qt::Key_Right), forward);
    // From 21 the dot at 20 touches the cursor and is skipped, so the move ends at 17, behind the
    // slash at 16. The start of the text is the last stop.
    EXPECT_EQ(stops(edit, edit, 24, Qt::Key_Left), (QList<int>{21, 17, 9, 7, 0}));

    // With Shift the move selects.
    edit->setCursorPosition(0);
    press(edit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    press(edit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText(), "http://a.");

    // A double-click takes the word with the delimiters after it.
    doubleClick(edit, 11);
    // The word starts at 9, behind the dot, and runs up to 17, so the slash at 16 belongs to it.
    EXPECT_EQ(edit->selectedText(), "example/");
    doubleClick(edit, 18);
    // Position 18 lies between "x" and the comma. As the comma is a word character, the selection
    // spans 17 to 21.
    EXPECT_EQ(edit->selectedText(), "x,y.");

    // A password box keeps its own moves.
    password->setCursorPosition(0);
    press(password, Qt::Key_Right, Qt::ControlModifier);
    // One press goes to the end at 24; a stop at 7 would mean that the URL rule had been applied
    // here and had shown where the hidden text has its delimiters.
    EXPECT_EQ(password->cursorPosition(), Address.size());
}

TEST(WindowHelpers, OneComboBoxAlone)
{
    QComboBox fixedList;
    InstallUrlWordBreakOnCombo(&fixedList); // no edit part: nothing to do
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(Address);
    InstallUrlWordBreakOnCombo(&combo);
    EXPECT_EQ(stops(&combo, combo.lineEdit(), 0, Qt::Key_Right).first(), 7);
}

TEST(WindowHelpers, KeepFormOnDesktop)
{
    QDialog probe;
    const QRect desktop = probe.screen()->availableGeometry();
    struct Case
    {
        const char *name;
        QPoint at;
        QPoint expected;
    };
    const QSize size(200, 100);
    // QRect::bottomRight() is the last pixel inside, hence the added (1, 1). On a desktop of 800
    // by 600 at the origin it is (799, 599), and the form's corner becomes (600, 500), so that its
    // last pixel falls on (799, 599).
    const QPoint bottomRight = desktop.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height());
    // Each axis is corrected by itself: a form partly below keeps its x, one partly to the right
    // keeps its y. A form above the top stays where it is.
    const Case cases[] = {
        {"inside", desktop.topLeft() + QPoint(10, 10), desktop.topLeft() + QPoint(10, 10)},
        {"partly below", QPoint(desktop.left() + 10, desktop.bottom() - 20), QPoint(desktop.left() + 10, bottomRight.y())},
        {"partly right", QPoint(desktop.right() - 20, desktop.top() + 10), QPoint(bottomRight.x(), desktop.top() + 10)},
        {"beyond both", desktop.bottomRight(), bottomRight},
        {"above the top", QPoint(desktop.left() + 10, desktop.top() - 50), QPoint(desktop.left() + 10, desktop.top() - 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog form;
        form.resize(size);
        form.move(c.at);
        KeepFormOnDesktop(&form);
        EXPECT_EQ(form.frameGeometry().topLeft(), c.expected);
    }
}

TEST(WindowHelpers, AFormActivatedPartlyOffTheDesktopMovesOntoIt)
{
    QDialog form;
    KeepFormOnDesktopWhenActivated(&form);
    const QRect desktop = form.screen()->availableGeometry();
    form.resize(200, 100);
    // The top lies 20 pixels above the desktop's last row, so a height of 100 reaches 79 pixels
    // below it.
    form.move(desktop.left() + 10, desktop.bottom() - 20);
    form.show();
    form.activateWindow();
    // Showing and activating take effect through events, so they have to be processed before the
    // position means anything.
    QApplication::processEvents();
    // Without activation the helper has no occasion to act, and the check of the position below
    // would say nothing about it.
    ASSERT_TRUE(form.isActiveWindow());
    EXPECT_EQ(form.frameGeometry().bottom(), desktop.bottom());
}

TEST(WindowHelpers, TrayBalloonNeedsATray)
{
    EXPECT_FALSE(ShowTrayBalloonTip(nullptr, 10, BalloonIconInfo, u"Title", u"Text"));
    QSystemTrayIcon hidden;
    // An icon that was never shown is refused just as a null one is.
    EXPECT_FALSE(ShowTrayBalloonTip(&hidden, 10, BalloonIconInfo, u"Title", u"Text"));
}

TEST(WindowHelpers, FindSettings)
{
    // Declared first, so it outlives every settings store and TFindStruct of this test.
    TestFolders folders;
    {
        TK4ZRegistry settings = AppSettingsStore();
        settings.WriteSetting("UseURLForFind", "no");
        settings.WriteSetting("UseFolderForFind", "0");
        settings.WriteSetting("SelectSearchResult", "yes");
    }
    {
        TFindStruct find;
        EXPECT_TRUE(find.SearchText.isEmpty());
        EXPECT_FALSE(find.SelectSearchResult); // only "1" switches it on
        EXPECT_TRUE(find.UseFileNameForFind);  // missing: on
        EXPECT_TRUE(find.UseURLForFind);       // anything but "0": on
        EXPECT_FALSE(find.UseFolderForFind);
        EXPECT_TRUE(find.UseDescriptionForFind);
        // No save is called after these changes; the values are expected in the store once find
        // has left its scope.
        find.SearchText = "kept only in memory";
        find.SelectSearchResult = true;
        find.UseDescriptionForFind = false;
    }
    TK4ZRegistry settings = AppSettingsStore();
    EXPECT_EQ(settings.ReadSetting("SelectSearchResult"), "1");
    // The store held "no", which was read as on, and now holds the plain "1": values are written
    // back in their normal form.
    EXPECT_EQ(settings.ReadSetting("UseURLForFind"), "1");
    EXPECT_EQ(settings.ReadSetting("UseFolderForFind"), "0");
    EXPECT_EQ(settings.ReadSetting("UseDescriptionForFind"), "0");
    EXPECT_FALSE(settings.SettingNames().join(',').contains("SearchText"));
    TFindStruct again;
    EXPECT_TRUE(again.SelectSearchResult);
    EXPECT_FALSE(again.UseDescriptionForFind);
}
