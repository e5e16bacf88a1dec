#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <optional>

class TLanguage;

// A stored hot key is letters for its modifiers ("S" Shift, "C" Ctrl, "A" Alt, "W" the Windows or
// Super key), one blank and a decimal virtual-key code: "SC 79" is Shift+Ctrl+O. Empty: no hot key.

// Modifier mask of the stored form: Shift 4, Ctrl 2, Alt 1, Windows key 8.
int HotKeyModifiers(const QString &hotKey);
// The virtual-key code after the first blank; 0 when it is not a number.
int HotKeyVirtualKey(const QString &hotKey);

// Shift, Ctrl and Alt of the stored form (the Windows key is none of them).
Qt::KeyboardModifiers ParseHotKeyShift(const QString &hotKey);
// The virtual-key code; 0 for a hot key with the Windows key, which a menu cannot show.
int ParseHotKeyKey(const QString &hotKey);

// The modifier keys as a language names them ("Strg" for Ctrl in German).
struct TModifierKeyNames
{
    QString Shift = QStringLiteral("Shift");
    QString Ctrl = QStringLiteral("Ctrl");
    QString Alt = QStringLiteral("Alt");
    QString Win = QStringLiteral("Win");
};
// The names of the language's file; a name the file lacks stays as above.
TModifierKeyNames ModifierKeyNamesOf(const TLanguage &language);

// The readable form, such as "Shift+Ctrl+O"; empty for no hot key.
QString HotKeyReadableText(const QString &hotKey, const TModifierKeyNames &names = {});
// The same form of a shortcut; empty for key 0.
QString HotKeyShortcutText(Qt::KeyboardModifiers shift, int key, const TModifierKeyNames &names = {});

// The Qt key for a virtual-key code: letters, digits, function keys and the common navigation and
// editing keys; Qt::Key_unknown for a code with no fixed key.
Qt::Key QtKeyFromVirtualKey(int virtualKey);
// A modifier mask and a virtual-key code as a Qt key combination; nothing when the key has no Qt
// counterpart.
std::optional<QKeyCombination> HotKeyQtCombination(int modifiers, int virtualKey);
