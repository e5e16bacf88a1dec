/*
 * Turns the stored text of a hot key into a modifier mask and a key code, and these into readable
 * text or a Qt key combination. HotKeyModifiers and HotKeyVirtualKey do the parsing that the other
 * readers of the stored form build on. Key names in the texts pass through KeyName and Qt's
 * translation, where an installed TKeyNameTranslator answers from the names it copied out of the
 * language when it was constructed.
 */
#include "foundation/HotKeys.h"

#include <QCoreApplication>
#include <iterator>

#include "foundation/Language.h"
#include "foundation/Numbers.h"

namespace {

constexpr int VkF1 = 0x70;
constexpr int VkF24 = 0x87;

// Without a blank the whole text counts as letters, so "SC" still gives its modifiers while its
// key code is 0.
QString modifierLetters(const QString &hotKey)
{
    const qsizetype blank = hotKey.indexOf(u' ');
    return blank < 0 ? hotKey : hotKey.left(blank);
}

// Qt's names of the keys a shortcut or hot key shows, and their texts in the language files.
constexpr TTextIdRange ModifierKeyNameTexts{15800, 15803};
// The position in the array picks the text id: "Alt", the third name, takes 15802, and "PgUp", the
// eleventh of KeyNames, takes 34710. The assertions below compare only the counts, so a changed
// order would compile and give keys the wrong names.
constexpr const char *ModifierKeyNames[] = {"Shift", "Ctrl", "Alt", "Win"};
constexpr TTextIdRange KeyNameTexts{34700, 34717};
constexpr const char *KeyNames[] = {"Del",  "Ins",  "Return", "Enter", "Up",  "Down",      "Left",  "Right", "Home",
                                    "End",  "PgUp", "PgDown", "Esc",   "Tab", "Backspace", "Space", "Print", "Pause"};
static_assert(std::size(ModifierKeyNames) == size_t(ModifierKeyNameTexts.Count()));
static_assert(std::size(KeyNames) == size_t(KeyNameTexts.Count()));

// Qt writes shortcuts with the names of this context.
constexpr const char *ShortcutContext = "QShortcut";

// Each name brings its own "+", so the key's text can follow directly. The Windows key has no part
// here; HotKeyReadableText adds it.
QString modifierText(Qt::KeyboardModifiers shift)
{
    QString text;
    if (shift & Qt::ShiftModifier)
        text += KeyName("Shift") + u'+';
    if (shift & Qt::ControlModifier)
        text += KeyName("Ctrl") + u'+';
    if (shift & Qt::AltModifier)
        text += KeyName("Alt") + u'+';
    return text;
}

// Code 0x74 is "t" as a character but F5 as a key: 0x74 - 0x70 + 1 = 5. A code outside the
// function keys is shown as its character, so 79 gives "O".
QString keyText(int key)
{
    if (key == 0)
        return {};
    // Function keys have codes that would read as lower-case letters.
    if (key >= VkF1 && key <= VkF24)
        return u'F' + QString::number(key - VkF1 + 1);
    return QChar(char16_t(key));
}

} // namespace

// The letters may stand in any order but must be upper case. "SC 79" gives 4 | 2 = 6; the digits
// after the blank are not searched.
int HotKeyModifiers(const QString &hotKey)
{
    const QString letters = modifierLetters(hotKey);
    int mask = 0;
    if (letters.contains(u'S'))
        mask |= 4;
    if (letters.contains(u'C'))
        mask |= 2;
    if (letters.contains(u'A'))
        mask |= 1;
    if (letters.contains(u'W'))
        mask |= 8;
    return mask;
}

int HotKeyVirtualKey(const QString &hotKey)
{
    const qsizetype blank = hotKey.indexOf(u' ');
    if (blank < 0)
        return 0;
    return parseInt32Strict(QStringView(hotKey).mid(blank + 1)).value_or(0);
}

Qt::KeyboardModifiers ParseHotKeyShift(const QString &hotKey)
{
    const int mask = HotKeyModifiers(hotKey);
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, mask & 4);
    modifiers.setFlag(Qt::ControlModifier, mask & 2);
    modifiers.setFlag(Qt::AltModifier, mask & 1);
    return modifiers;
}

// ParseHotKeyShift has no flag for the Windows key, so returning the code here would make "W 79"
// look like a plain "O".
int ParseHotKeyKey(const QString &hotKey)
{
    return HotKeyModifiers(hotKey) & 8 ? 0 : HotKeyVirtualKey(hotKey);
}

QString HotKeyReadableText(const QString &hotKey)
{
    if (hotKey.isEmpty())
        return {};
    QString text = modifierText(ParseHotKeyShift(hotKey));
    // The Windows key's name comes last of the modifiers: "SW 79" reads "Shift+Win+O" in Qt's own
    // names.
    if (HotKeyModifiers(hotKey) & 8)
        text += KeyName("Win") + u'+';
    return text + keyText(HotKeyVirtualKey(hotKey));
}

QString HotKeyShortcutText(Qt::KeyboardModifiers shift, int key)
{
    return key == 0 ? QString() : modifierText(shift) + keyText(key);
}

QString KeyName(const char *qtName)
{
    return QCoreApplication::translate(ShortcutContext, qtName);
}

TKeyNameTranslator::TKeyNameTranslator(const TLanguage &language)
{
    const auto read = [&](TTextIdRange texts, TLanguageSection section, const auto &qtNames) {
        int id = texts.First;
        // The id advances even when the text is empty, so one missing name does not shift the
        // names after it.
        for (const char *qtName : qtNames)
            if (const QString text = language.GetText(section, id++); !text.isEmpty())
                names.insert(QLatin1String(qtName), text);
    };
    read(ModifierKeyNameTexts, TLanguageSection::OptionsForm, ModifierKeyNames);
    read(KeyNameTexts, TLanguageSection::OtherForms, KeyNames);
}

QString TKeyNameTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    // A null string tells Qt that this translator has no answer, so it asks the next one installed
    // and finally uses the source text. An unknown key name gives the same null result below.
    if (qstrcmp(context, ShortcutContext) != 0)
        return {};
    return names.value(QLatin1String(sourceText));
}

Qt::Key QtKeyFromVirtualKey(int virtualKey)
{
    // Letters and digits share their codes with Qt's keys.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return Qt::Key(virtualKey);
    if (virtualKey >= VkF1 && virtualKey <= VkF24)
        return Qt::Key(Qt::Key_F1 + (virtualKey - VkF1));
    // Keypad digits become the ordinary digit keys, so 0x65 and the code of "5" both give
    // Qt::Key_5.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) // numeric keypad digits
        return Qt::Key(Qt::Key_0 + (virtualKey - 0x60));
    switch (virtualKey) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x13:
        return Qt::Key_Pause;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    case 0x21:
        return Qt::Key_PageUp;
    case 0x22:
        return Qt::Key_PageDown;
    case 0x23:
        return Qt::Key_End;
    case 0x24:
        return Qt::Key_Home;
    case 0x25:
        return Qt::Key_Left;
    case 0x26:
        return Qt::Key_Up;
    case 0x27:
        return Qt::Key_Right;
    case 0x28:
        return Qt::Key_Down;
    case 0x2C:
        return Qt::Key_Print;
    case 0x2D:
        return Qt::Key_Insert;
    case 0x2E:
        return Qt::Key_Delete;
    default:
        return Qt::Key_unknown;
    }
}

// Code 0, which an empty hot key yields, has no Qt key and so gives nothing, whatever the
// modifiers. A mask of 0 is accepted and gives the bare key.
std::optional<QKeyCombination> HotKeyQtCombination(int modifiers, int virtualKey)
{
    const Qt::Key key = QtKeyFromVirtualKey(virtualKey);
    if (key == Qt::Key_unknown)
        return std::nullopt;
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & 4)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & 2)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & 1)
        qtModifiers |= Qt::AltModifier;
    // Qt's name for the Windows key is MetaModifier; unlike ParseHotKeyShift, this conversion
    // keeps it.
    if (modifiers & 8)
        qtModifiers |= Qt::MetaModifier;
    return QKeyCombination(qtModifiers, key);
}
