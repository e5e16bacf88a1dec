// The sounds page of the settings window: four fixed rows of an event and its file, played for trial,
// chosen with the open-file dialog or reset to the program's own sounds.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "foundation/AppContext.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int SoundsPage = 16;

class OptionsSoundsPageTest : public OptionsFormFixture
{
protected:
    // The static helpers look their controls up anew at each call, because every execute passes in
    // a form of its own. An unknown name gives null, which the callers would dereference.
    static QTreeWidget *view(TOptionsForm &form)
    {
        return form.findChild<QTreeWidget *>(u"SoundsListView"_s);
    }
    static QToolButton *button(TOptionsForm &form, const char *name)
    {
        return form.findChild<QToolButton *>(QLatin1String(name));
    }
    // The file names in row order, read from column 1. The rows are add, completed, all done and
    // error, so value(3) is the file of the failed download.
    static QStringList files(TOptionsForm &form)
    {
        QStringList cells;
        for (int row = 0; row < view(form)->topLevelItemCount(); ++row)
            cells.append(view(form)->topLevelItem(row)->text(1));
        return cells;
    }
    // The tick belongs to column 0, beside the event's name; a partly checked state would count as
    // unticked.
    static QList<bool> ticks(TOptionsForm &form)
    {
        QList<bool> states;
        for (int row = 0; row < view(form)->topLevelItemCount(); ++row)
            states.append(view(form)->topLevelItem(row)->checkState(0) == Qt::Checked);
        return states;
    }
    static void doubleClickRow(TOptionsForm &form, int row)
    {
        // On the file cell, away from the tick; a double click starts with a plain click.
        const QRect rowRect = view(form)->visualItemRect(view(form)->topLevelItem(row));
        // Five pixels in from the right edge lies in the last column, so the clicks select the row
        // without toggling its tick.
        const QPoint onFile(rowRect.right() - 5, rowRect.center().y());
        // Item views take their mouse events on the viewport, and the row's rectangle is in
        // viewport coordinates as well.
        QTest::mouseClick(view(form)->viewport(), Qt::LeftButton, {}, onFile);
        QTest::mouseDClick(view(form)->viewport(), Qt::LeftButton, {}, onFile);
    }
};

} // namespace

TEST_F(OptionsSoundsPageTest, ChoosingAFileForARowWithoutOneLetsItPlay)
{
    options.SndError.clear();
    // One answer for two presses of Browse: the second press finds none left, which stands for a
    // cancelled dialog.
    mainForm.PickersFake.OpenFileAnswers = {u"/sounds/failed.wav"_s};
    execute(SoundsPage, [&](TOptionsForm &form) {
        EXPECT_FALSE(button(form, "PlaySoundButton")->isEnabled());
        EXPECT_FALSE(button(form, "BrowseButton")->isEnabled());
        // Selecting the row is enough for Browse, but Play also needs a file in it, and this row
        // was loaded empty.
        view(form)->setCurrentItem(view(form)->topLevelItem(3));
        EXPECT_FALSE(button(form, "PlaySoundButton")->isEnabled());
        EXPECT_TRUE(button(form, "BrowseButton")->isEnabled());

        button(form, "BrowseButton")->click();
        // The third value is the file the dialog starts from, empty here because the row has none
        // yet.
        EXPECT_EQ(
            mainForm.PickersFake.Calls,
            QStringList{
                u"ChooseOpenFile(Choose the sound for \"A download failed\", Sound Files (*.wav), , true)"_s});
        EXPECT_EQ(files(form).value(3), u"/sounds/failed.wav");
        EXPECT_TRUE(button(form, "PlaySoundButton")->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // Cancelled, the dialog changes nothing; it starts at the row's file.
        form.ApplySpeedButton->setEnabled(false);
        button(form, "BrowseButton")->click();
        EXPECT_EQ(mainForm.PickersFake.Calls.value(1),
                  u"ChooseOpenFile(Choose the sound for \"A download failed\", Sound Files (*.wav), "
                  u"/sounds/failed.wav, true)");
        EXPECT_EQ(files(form).value(3), u"/sounds/failed.wav");
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsSoundsPageTest, DoubleClickingARowPlaysItsFileOnlyWhenItExists)
{
    // Four bytes are no playable sound, but the fake main window just records the call, so the
    // file merely has to exist.
    options.SndAddDownload = folders.writeFile(u"added.wav"_s, "RIFF");
    // This path is never written to disk, so the row has a name without a file behind it.
    options.SndFileCompleted = folders.root() + u"gone.wav"_s;
    execute(SoundsPage, [&](TOptionsForm &form) {
        doubleClickRow(form, 0);
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"PlaySound"_s),
                  QStringList{u"PlaySound("_s + options.SndAddDownload + u')'});

        services.MainWindow.Calls.clear();
        doubleClickRow(form, 1);
        // The button follows the row's text, not the disk. Whether the file exists is decided when
        // it is to be played, and a missing one is passed over in silence.
        EXPECT_TRUE(button(form, "PlaySoundButton")->isEnabled());
        button(form, "PlaySoundButton")->click();
        EXPECT_TRUE(services.MainWindow.Calls.isEmpty()); // neither a sound nor a message
    });
}

TEST_F(OptionsSoundsPageTest, TheDefaultSoundsFillEveryRowEvenWhenMissingAndKeepTheTicks)
{
    // The default sounds are looked for under the program folder, which therefore has to be set
    // before the button is pressed. No sound file is created there, yet all four rows get their
    // path.
    AppContext().ProgramDir = folders.root() + u"program/"_s;
    options.SndAddDownload = options.SndFileCompleted = options.SndAllDone = options.SndError = u"/own.wav"_s;
    // An uneven pattern, so that a reset that ticked, cleared or reordered the rows would show.
    options.UsePartSounds = {true, false, false, true};
    execute(SoundsPage, [&](TOptionsForm &form) {
        form.findChild<QPushButton *>(u"SetDefaultSoundsButton"_s)->click();
        const QString sounds = folders.root() + u"program/Sounds/"_s;
        EXPECT_EQ(files(form), QStringList({sounds + u"add.wav"_s, sounds + u"done.wav"_s,
                                            sounds + u"alldone.wav"_s, sounds + u"error.wav"_s}));
        EXPECT_EQ(ticks(form), QList<bool>({true, false, false, true}));
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // A tick by the keyboard is something to apply as well.
        form.ApplySpeedButton->setEnabled(false);
        // The space key goes to the current item of the focused view. Row 1 was unticked, so just
        // the second value changes.
        view(form)->setFocus();
        view(form)->setCurrentItem(view(form)->topLevelItem(1));
        QTest::keyClick(view(form), Qt::Key_Space);
        EXPECT_EQ(ticks(form), QList<bool>({true, true, false, true}));
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
    });
}
