// The keys of every shortcut and hot key the main window shows, as the language in use names them.
#include <QAction>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/LanguageMenu.h"

namespace {

std::unique_ptr<TLanguage> shippedTexts(const QString &language)
{
    auto texts = std::make_unique<TLanguage>();
    texts->LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/") + language + QStringLiteral(".lng"));
    return texts;
}

QSet<QString> wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QSet<QString> words;
    for (const QRegularExpressionMatch &match : word.globalMatch(text))
        words.insert(match.captured(0));
    return words;
}

// The modifiers' and the named keys' texts in the language files.
const struct
{
    TLanguageSection Section;
    int First;
    int Last;
} keyNameTexts[] = {{TLanguageSection::OptionsForm, 15800, 15803}, {TLanguageSection::OtherForms, 34700, 34717}};

// The words of the keys' names that English writes and language writes otherwise.
QSet<QString> englishKeyWords(const QString &language)
{
    const std::unique_ptr<TLanguage> english = shippedTexts(QStringLiteral("English"));
    const std::unique_ptr<TLanguage> own = shippedTexts(language);
    QSet<QString> words;
    for (const auto &texts : keyNameTexts)
        for (int id = texts.First; id <= texts.Last; ++id)
            if (const QString name = english->GetText(texts.Section, id); name != own->GetText(texts.Section, id))
                words.unite(wordsOf(name));
    return words;
}

// What a menu shows of an action's keys: the label after its caption, else its shortcut as Qt writes it.
QString shownKeys(const QAction &action)
{
    if (action.text().contains(u'\t'))
        return action.text().section(u'\t', 1);
    return action.shortcut().toString(QKeySequence::NativeText);
}

// The keys a tip names: the brackets that end a line of it.
QStringList keysInTip(const QString &tip)
{
    static const QRegularExpression bracketed(QStringLiteral("\\(([^()]*)\\)$"), QRegularExpression::MultilineOption);
    QStringList keys;
    for (const QRegularExpressionMatch &match : bracketed.globalMatch(tip))
        keys.append(match.captured(1));
    return keys;
}

} // namespace

// The running program switched from English to each shipped language: the menus' shortcuts and hot keys,
// the commands' tips and the notice of the hot key that shows the window name no key in English words the
// language does not write, and Shift+Del reads in the language's words.
TEST(KeyNames, EveryShortcutTipAndHotKeyNoticeNamesTheKeysAsTheLanguageInUseDoes)
{
    CreatedForm created({}, {}, false, {}, [](TMainFormParts &) { installShippedLanguages(); });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.ProgrammOptions->OpenCloseHK = QStringLiteral("SC 79");
    for (const QString &language : ShippedLanguageNames) {
        SCOPED_TRACE(language.toStdString());
        std::unique_ptr<TLanguage> texts = LoadWholeLanguage(language);
        ASSERT_NE(texts, nullptr);
        const QString deleteKeys = texts->GetText(TLanguageSection::OptionsForm, 15800) + u'+' +
                                   texts->GetText(TLanguageSection::OtherForms, 34700);
        form.LanguageMenu->UseLanguage(std::move(texts), language);
        form.ProgrammOptions->Language = language;
        form.LanguageMenu->ChangeLanguage();

        QStringList shown;
        for (const QAction *action : form.findChildren<QAction *>())
            shown << shownKeys(*action) << keysInTip(action->toolTip());
        EXPECT_TRUE(shown.contains(deleteKeys)) << deleteKeys.toStdString();

        if (!form.MainWindowShown())
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        ASSERT_TRUE(form.MainWindowShown());
        form.Settings->WriteSetting(QStringLiteral("ShowMinimizeHotKeyInfo"), QString());
        CoreState().TickCount = 16;
        ModalScript script;
        form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
        ASSERT_EQ(script.Boxes.size(), 1);
        shown += script.Boxes;

        const QSet<QString> foreign = englishKeyWords(language);
        QStringList found;
        for (const QString &text : shown)
            if (wordsOf(text).intersects(foreign))
                found.append(text);
        found.removeDuplicates();
        EXPECT_EQ(found, QStringList());
    }
    CoreState().TickCount = 0;
}
