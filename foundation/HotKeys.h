#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>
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

// The readable form, such as "Shift+Ctrl+O"; empty for no hot key.
QString HotKeyReadableText(const QString &hotKey);
// The same form of a shortcut; empty for key 0.
QString HotKeyShortcutText(Qt::KeyboardModifiers shift, int key);

// A key's name as the program shows it: Qt's name ("Shift", "Del", "Up"; "Win" for the Windows key) as
// the language in use writes it, the name Qt itself writes menus' shortcuts with.
QString KeyName(const char *qtName);

// The names of the keys in the language's file; while it is installed, every shortcut and hot key that a
// menu, a tip or a note shows names its keys as the language does. A name the file lacks stays Qt's.
class TKeyNameTranslator final : public QTranslator
{
public:
    explicit TKeyNameTranslator(const TLanguage &language);
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return names.isEmpty(); }

private:
    QHash<QString, QString> names;
};

// The Qt key for a virtual-key code: letters, digits, function keys and the common navigation and
// editing keys; Qt::Key_unknown for a code with no fixed key.
Qt::Key QtKeyFromVirtualKey(int virtualKey);
// A modifier mask and a virtual-key code as a Qt key combination; nothing when the key has no Qt
// counterpart.
std::optional<QKeyCombination> HotKeyQtCombination(int modifiers, int virtualKey);
