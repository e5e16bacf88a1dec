// The hot-key window: how a stored hot key shows, and what OK, Cancel and closing give back.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "dialogs/SetHotKeyF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"

namespace {

// Loads only the texts the checks below compare or depend on. The "None" entry of the modifier
// list is among them: without a language the list is one entry shorter, as the last test shows.
void setHotKeyFormLoadEnglish(FakeMainForm &mainForm)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    for (int id : {13011, 13014, 13092})
        mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] =
            english.GetText(TLanguageSection::GeneralMessages, id);
    mainForm.LanguageTexts[{TLanguageSection::OptionsForm, 15600}] =
        english.GetText(TLanguageSection::OptionsForm, 15600);
}

// Runs act on the hot-key window once it runs modally.
void whileModal(std::function<void(TSetHotKeyForm &)> act)
{
    // Execute blocks until the window closes, so the action has to be queued before it is called.
    // The timer fires once the modal event loop runs. By then whileModal has returned, so the
    // lambda holds its own copy of act.
    QTimer::singleShot(0, [act] {
        auto *form = qobject_cast<TSetHotKeyForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

void pressEscape(TSetHotKeyForm &form)
{
    // sendEvent delivers the event before it returns and does not take ownership, so an event on
    // the stack is enough.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
}

} // namespace

TEST(SetHotKeyForm, OpensOnTheStoredKeyAndOKStoresTheChoiceWhileCancelAndClosingKeepIt)
{
    struct Case
    {
        // A stored key is a group of modifier letters, a space and the decimal code of the key.
        // "SC 79" is Shift+Ctrl with O, since O has the code 79.
        const char *stored;
        const char *shownModifier; // empty: none selected
        const char *shownLetter;
        std::function<void(TSetHotKeyForm &)> user;
        bool answer;
        const char *result;
    };
    // Both arguments are list positions. Letter position 3 is D and is stored as 65 + 3 = 68, so
    // with modifier position 3, Ctrl+Alt, the result is "CA 68". Modifier position 5 is "None" and
    // stores an empty text, whatever the letter.
    const auto choose = [](int modifier, int letter) {
        return [=](TSetHotKeyForm &form) {
            form.ModComboBox->setCurrentIndex(modifier);
            form.KeyCodeComboBox->setCurrentIndex(letter);
            form.OkSpeedButton->click();
        };
    };
    const auto ok = [](TSetHotKeyForm &form) { form.OkSpeedButton->click(); };
    // The answer is true only when OK stored something, and clearing the key counts as storing. In
    // the cases that end with Cancel, Escape or closing, a selection is changed first, to show
    // that the change is dropped.
    const Case cases[] = {
        {"SC 79", "Shift+Ctrl", "O", choose(3, 'D' - 'A'), true, "CA 68"},
        {"SC 79", "Shift+Ctrl", "O", choose(5, 0), true, ""},
        {"", "None", "", choose(4, 'Z' - 'A'), true, "W 90"},
        {"SCA 68", "Shift+Ctrl+Alt", "D", choose(2, 0), true, "SA 65"},
        // A letter group the window never writes shows as none; OK then clears the key.
        {"SW 65", "None", "A", ok, true, ""},
        // A key that is no letter shows no letter; OK has nothing to write and keeps the key.
        {"SC 300", "Shift+Ctrl", "", ok, false, "SC 300"},
        {"SC x", "Shift+Ctrl", "", ok, false, "SC x"},
        {"CA 68", "Ctrl+Alt", "D",
         [](TSetHotKeyForm &form) {
             form.ModComboBox->setCurrentIndex(0);
             form.CancelSpeedButton->click();
         },
         false, "CA 68"},
        {"CA 68", "Ctrl+Alt", "D",
         [](TSetHotKeyForm &form) {
             form.ModComboBox->setCurrentIndex(5);
             pressEscape(form);
         },
         false, "CA 68"},
        {"W 72", "Win", "H",
         [](TSetHotKeyForm &form) {
             form.KeyCodeComboBox->setCurrentIndex(0);
             form.close();
         },
         false, "W 72"},
    };
    FakeMainForm mainForm;
    setHotKeyFormLoadEnglish(mainForm);
    // The owner has a fixed place and size so that the centring of the window can be measured
    // against it.
    QWidget owner;
    owner.setGeometry(200, 150, 800, 600);
    owner.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case gets a new window, so no selection carries over from the case before. It is
        // destroyed at the end of the pass, before its parent, so the parent does not delete it a
        // second time.
        TSetHotKeyForm form(mainForm, &owner);
        // Execute takes the stored key from this variable and writes the new one back into it.
        QString hotKey = QString::fromLatin1(c.stored);
        whileModal([&](TSetHotKeyForm &shown) {
            EXPECT_EQ(shown.windowTitle(), QStringLiteral("Hot key"));
            EXPECT_EQ(shown.HKLabel->text(), QStringLiteral("Show or hide the window"));
            EXPECT_EQ(shown.parentWidget(), &owner);
            // The tolerance of two pixels allows for rounding when odd and even sizes are halved.
            EXPECT_LE((shown.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
            EXPECT_EQ(shown.OkSpeedButton->text(), QStringLiteral("OK"));
            EXPECT_EQ(shown.CancelSpeedButton->text(), QStringLiteral("Cancel"));
            EXPECT_TRUE(shown.OkSpeedButton->font().bold());
            // Five modifier groups and "None". The list of keys holds the 26 letters and no empty
            // entry, so a missing letter shows as no selection.
            EXPECT_EQ(shown.ModComboBox->count(), 6);
            EXPECT_EQ(shown.ModComboBox->currentText(), QLatin1String(c.shownModifier));
            EXPECT_EQ(shown.KeyCodeComboBox->count(), 26);
            EXPECT_EQ(shown.KeyCodeComboBox->currentText(), QLatin1String(c.shownLetter));
            c.user(shown);
        });
        EXPECT_EQ(form.Execute(QStringLiteral("Show or hide the window"), hotKey), c.answer);
        EXPECT_EQ(hotKey, QLatin1String(c.result));
    }
}

TEST(SetHotKeyForm, WithoutALanguageThereIsNoNoneItem)
{
    // No texts are loaded here. "SW 65" matches no modifier group, and without a "None" entry to
    // fall back on nothing is selected, so the index is -1. The letter is still recognised by
    // itself.
    FakeMainForm mainForm;
    TSetHotKeyForm form(mainForm, nullptr);
    QString hotKey = QStringLiteral("SW 65");
    whileModal([](TSetHotKeyForm &shown) {
        EXPECT_EQ(shown.ModComboBox->count(), 5);
        EXPECT_EQ(shown.ModComboBox->currentIndex(), -1);
        EXPECT_EQ(shown.KeyCodeComboBox->currentText(), QStringLiteral("A"));
        shown.CancelSpeedButton->click();
    });
    // Cancelling returns the stored key unchanged, even though the window could not show its
    // modifiers.
    EXPECT_FALSE(form.Execute(QStringLiteral("Start or stop"), hotKey));
    EXPECT_EQ(hotKey, QStringLiteral("SW 65"));
}
