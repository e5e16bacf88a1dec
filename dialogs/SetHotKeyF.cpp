/*
 * Lets the user pick one hot key as a modifier group plus a letter, and turns that choice to and
 * from a stored string such as "SC 79". Execute fills the boxes from the caller's string, runs the
 * dialog modally and writes the string back only after OK with a complete choice. Both directions
 * rest on position: an item's index in the modifier box is its index in ModifierItems, and a
 * letter's index is its distance from A.
 */
#include "dialogs/SetHotKeyF.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/HotKeys.h"
#include "foundation/Language.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"

namespace {

// Execute takes only 1 as consent, so any other answer leaves the caller's string alone.
constexpr int SetHotKeyFAnswerOK = 1;
constexpr int SetHotKeyFAnswerCancel = 2;

// The modifier items in list order, their keys by Qt's names, with the letters they store; the item after
// them is none. Longer groups come first, as a stored form is matched by its beginning.
struct TModifierItem
{
    const char *Caption;
    const char *Letters;
};
constexpr std::array<TModifierItem, 5> ModifierItems = {{
    {"Shift+Ctrl+Alt", "SCA"},
    {"Shift+Ctrl", "SC"},
    {"Shift+Alt", "SA"},
    {"Ctrl+Alt", "CA"},
    {"Win", "W"},
}};
// One past the last modifier, 5 here: both the answer for no match and the place where FormCreate
// adds the none entry.
constexpr int NoneItem = int(ModifierItems.size());

// An empty string begins with none of the groups and so gives NoneItem, while "SCA 79" stops at
// item 0 before "SC" is tried.
int modifierItemOf(const QString &hotKey)
{
    for (int item = 0; item < NoneItem; ++item) {
        if (hotKey.startsWith(QLatin1String(ModifierItems[item].Letters)))
            return item;
    }
    return NoneItem;
}

// The letter item whose character code is the stored virtual key; -1 for a key that is no letter.
int letterItemOf(const QString &hotKey)
{
    const int key = HotKeyVirtualKey(hotKey);
    // With 79 stored this gives 79 - 65 = 14, the entry O; -1 leaves the letter box without a
    // selection.
    return key >= 'A' && key <= 'Z' ? key - 'A' : -1;
}

} // namespace

TSetHotKeyForm::TSetHotKeyForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("SetHotKeyForm"));
    buildForm();
    FormCreate();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp());
}

void TSetHotKeyForm::buildForm()
{
    HKLabel = NewNamed<QLabel>(this, "HKLabel");
    HKLabel->setAlignment(Qt::AlignCenter);
    ModComboBox = NewNamed<QComboBox>(this, "ModComboBox");
    for (const TModifierItem &item : ModifierItems) {
        QStringList keys;
        for (const QByteArray &key : QByteArray(item.Caption).split('+'))
            keys.append(KeyName(key.constData()));
        ModComboBox->addItem(keys.join(u'+'));
    }
    KeyCodeComboBox = NewNamed<QComboBox>(this, "KeyCodeComboBox");
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");

    auto *keys = new QHBoxLayout;
    keys->addWidget(ModComboBox, 1);
    keys->addWidget(new QLabel(QStringLiteral("+"), this));
    keys->addWidget(KeyCodeComboBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(HKLabel);
    layout->addLayout(keys);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkSpeedButton, &QPushButton::clicked, this, &TSetHotKeyForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TSetHotKeyForm::reject);
}

// Runs after buildForm, as it writes to the buttons made there and has to append the none entry
// behind the five modifiers.
void TSetHotKeyForm::FormCreate()
{
    const auto general = [this](int id) { return mainForm.LanguageText(TLanguageSection::GeneralMessages, id); };
    OkSpeedButton->setText(general(13011));
    CancelSpeedButton->setText(general(13014));
    OkSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), OkGlyphImage));
    CancelSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), CancelGlyphImage));
    setWindowTitle(mainForm.LanguageText(TLanguageSection::OptionsForm, 15600));
    // Without a language there is no word for none, and no none item.
    const QString none = general(13092);
    if (!none.isEmpty())
        ModComboBox->addItem(none);
}

bool TSetHotKeyForm::Execute(const QString &title, QString &hotKey)
{
    HKLabel->setText(title);
    showHotKey(hotKey);
    if (exec() != SetHotKeyFAnswerOK)
        return false;
    const std::optional<QString> chosen = chosenHotKey();
    if (!chosen)
        return false;
    hotKey = *chosen;
    return true;
}

void TSetHotKeyForm::showHotKey(const QString &hotKey)
{
    const int modifier = modifierItemOf(hotKey);
    // Without a none entry the box counts 5, so index 5 would point at nothing and the selection
    // is cleared instead.
    ModComboBox->setCurrentIndex(modifier < ModComboBox->count() ? modifier : -1);
    // Cleared first, or a second Execute on the same window would list the alphabet twice.
    KeyCodeComboBox->clear();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        KeyCodeComboBox->addItem(QString(QLatin1Char(letter)));
    KeyCodeComboBox->setCurrentIndex(letterItemOf(hotKey));
}

std::optional<QString> TSetHotKeyForm::chosenHotKey() const
{
    const int modifier = ModComboBox->currentIndex();
    // No selection and the none entry both mean no hot key, a valid answer given as an empty
    // string; nullopt below is kept for an unfinished choice.
    if (modifier < 0 || modifier >= NoneItem)
        return QString();
    const int letter = KeyCodeComboBox->currentIndex();
    if (letter < 0)
        return std::nullopt;
    // Modifier 1 and letter 14 give "SC 79": the sum is an int, so number() writes the code and
    // not the character.
    return QLatin1String(ModifierItems[modifier].Letters) + QLatin1Char(' ') + QString::number('A' + letter);
}

void TSetHotKeyForm::OkSpeedButtonClick()
{
    done(SetHotKeyFAnswerOK);
}

void TSetHotKeyForm::reject()
{
    done(SetHotKeyFAnswerCancel);
}
