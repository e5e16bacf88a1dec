// The first-run connection-type window: its texts by language, the language it proposes, and what OK
// and closing give back.
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "dialogs/ConnectionTypeF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/NumberTexts.h"

namespace {

// Gives "Type 1" up to "Type count", so the number in a text equals its index in the window's
// list, where index 0 holds the prompt. A count of 0 gives an empty list.
QStringList typeNames(int count)
{
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names.append(QStringLiteral("Type %1").arg(k));
    return names;
}

// Runs act on the window once it runs modally.
void whileModal(std::function<void(TConnectionTypeForm &)> act)
{
    // Call this before Execute: the zero timer waits in the event queue and fires inside the modal
    // loop that Execute starts. The action is captured by copy because this function has returned
    // by then.
    QTimer::singleShot(0, [act] {
        // The cast gives null when no modal window is up or it is of another class. The assertion
        // then leaves this lambda and not the test that called it.
        auto *form = qobject_cast<TConnectionTypeForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

void pressEscape(QWidget &form)
{
    // The event goes straight to the form, so the result does not depend on which control has the
    // focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
}

} // namespace

// Each case opens a new window, lets a scripted user act inside the modal loop, and compares the
// three values that Execute returns.
TEST(ConnectionTypeForm, OKTakesTheChosenTypeOrTheEighthAndClosingOnlyTheLanguage)
{
    struct Case
    {
        const char *name;
        int types;
        const char *preferred; // empty: the main window's guess ("German")
        QStringList languages;
        const char *shownLanguage;
        std::function<void(TConnectionTypeForm &)> user;
        // The expected result in the order modal result, type index, language. OK gives 1 and
        // closing gives 2 with a type index of -1.
        TConnectionTypeChoice choice;
    };
    const QStringList all = {QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Ukrainian")};
    const auto ok = [](TConnectionTypeForm &form) { form.OkSpeedButton->click(); };
    // An untouched type list gives type 8, or the last one when there are fewer: 12 types give 8,
    // 3 give 3 and 0 give 0.
    const Case cases[] = {
        {"OK without a choice", 12, "Ukrainian", all, "Ukrainian", ok, {1, 8, QStringLiteral("Ukrainian")}},
        {"a chosen type and language", 12, "German", all, "German",
         [](TConnectionTypeForm &form) {
             // Index 3 is also type 3, since the prompt takes index 0. The language list has no
             // such prompt, so its index 0 is English.
             form.TypeSpeedComboBox->setCurrentIndex(3);
             form.LanguageComboBox->setCurrentIndex(0);
             form.OkSpeedButton->click();
         },
         {1, 3, QStringLiteral("English")}},
        {"fewer than eight types", 3, "German", all, "German", ok, {1, 3, QStringLiteral("German")}},
        {"no types at all", 0, "German", all, "German", ok, {1, 0, QStringLiteral("German")}},
        {"the guessed language", 12, "", all, "German", ok, {1, 8, QStringLiteral("German")}},
        {"a language without a file", 12, "Klingon", all, "English", ok, {1, 8, QStringLiteral("English")}},
        {"neither it nor English has a file", 12, "Klingon", {QStringLiteral("German")}, "", ok, {1, 8, QString()}},
        {"closed", 12, "German", all, "German",
         [](TConnectionTypeForm &form) {
             // The type picked here must be dropped, while the language picked next, index 2 or
             // Ukrainian, must come back although the window was closed.
             form.TypeSpeedComboBox->setCurrentIndex(2);
             form.LanguageComboBox->setCurrentIndex(2);
             form.close();
         },
         {2, -1, QStringLiteral("Ukrainian")}},
        {"Escape", 12, "German", all, "German",
         [](TConnectionTypeForm &form) {
             form.TypeSpeedComboBox->setCurrentIndex(2);
             pressEscape(form); // no Cancel button: Escape answers as closing does
         },
         {2, -1, QStringLiteral("German")}},
    };
    FakeServices services;
    services.MainWindow.Language = QStringLiteral("German");
    FakeMainForm mainForm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mainForm.Languages = c.languages;
        TConnectionTypeForm form(mainForm);
        whileModal([&](TConnectionTypeForm &shown) {
            // One more than the types, for the prompt at index 0.
            EXPECT_EQ(shown.TypeSpeedComboBox->count(), c.types + 1);
            EXPECT_EQ(shown.TypeSpeedComboBox->currentIndex(), 0);
            // With no types index 1 does not exist, and itemText then returns an empty string.
            EXPECT_EQ(shown.TypeSpeedComboBox->itemText(1), c.types > 0 ? QStringLiteral("Type 1") : QString());
            EXPECT_TRUE(shown.LanguageComboBox->isVisible());
            EXPECT_TRUE(shown.LanguageComboBox->isEnabled());
            EXPECT_EQ(shown.LanguageComboBox->count(), c.languages.size());
            EXPECT_EQ(shown.LanguageComboBox->currentText(), QLatin1String(c.shownLanguage));
            c.user(shown);
        });
        // Blocks until the scripted user closes the window, so the locals that the lambda captures
        // by reference are still alive when it runs.
        const TConnectionTypeChoice choice = form.Execute(typeNames(c.types), QLatin1String(c.preferred));
        EXPECT_EQ(choice.ModalResult, c.choice.ModalResult);
        EXPECT_EQ(choice.ConnectionTypeIndex, c.choice.ConnectionTypeIndex);
        EXPECT_EQ(choice.Language, c.choice.Language);
    }
}

// Ukrainian and Russian have their own wording, and German stands for the languages that get the
// English one.
TEST(ConnectionTypeForm, TextsFollowTheProposedLanguageAndTheWindowStandsOnTopInTheScreensMiddle)
{
    struct Case
    {
        const char *language;
        const char *caption;
        const char *prompt;
        const char *label;
    };
    const Case cases[] = {
        {"Ukrainian", "Налаштування Tarvelo", "-= Вкажіть тип вашого Інтернет з'єднання =-", "Мова:"},
        {"Russian", "Настройки Tarvelo", "-= Укажите тип вашего Интернет соединения =-", "Язык:"},
        {"German", "Select Internet connection type and language",
         "-= Specify the type of your Internet connection =-", "Language:"},
    };
    FakeServices services;
    FakeMainForm mainForm;
    mainForm.Languages = {QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Russian"),
                          QStringLiteral("Ukrainian")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        TConnectionTypeForm form(mainForm);
        whileModal([&](TConnectionTypeForm &shown) {
            EXPECT_EQ(shown.windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(shown.TypeSpeedComboBox->currentText(), QString::fromUtf8(c.prompt));
            EXPECT_EQ(shown.LanguageLabel->text(), QString::fromUtf8(c.label));
            EXPECT_TRUE(shown.LanguageLabel->isVisible());
            EXPECT_TRUE(shown.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_GE(shown.width(), ScaleByDPI(303));
            EXPECT_GE(shown.TypeSpeedComboBox->width(), shown.TypeSpeedComboBox->sizeHint().width())
                << "the prompt shows whole";
            EXPECT_GT(shown.OkSpeedButton->y(), shown.LanguageComboBox->geometry().bottom());
            EXPECT_GE(shown.height(), shown.OkSpeedButton->geometry().bottom());
            // The available area leaves out panels and taskbars. Two pixels of slack allow for the
            // halving of odd sizes.
            const QPoint screenMiddle = QGuiApplication::primaryScreen()->availableGeometry().center();
            EXPECT_LE((shown.frameGeometry().center() - screenMiddle).manhattanLength(), 2);
            EXPECT_TRUE(shown.OkSpeedButton->font().bold());
            // Without this the modal loop would not end and Execute would not return.
            shown.close();
        });
        form.Execute(typeNames(2), QLatin1String(c.language));
    }
}
