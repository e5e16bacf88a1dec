#pragma once

#include <QObject>
#include <Qt>
#include <functional>

class TMainForm;

// What a key of the main window does before the commands' own shortcuts see it.
enum class TFormShortcut
{
    None,
    WebSearch,
    FindNext,
    AddDownload,
    CloseWebPanel,
    CloseHistory,
    Properties,
    EditNode
};

// The main window's own keys: F3, Ctrl+N, Ctrl+F4, Alt+Enter and Ctrl+Shift+F, which win over the commands'
// shortcuts while the focus is in the main window. A key it takes never reaches a command.
class TFormShortcuts final : public QObject
{
public:
    explicit TFormShortcuts(TMainForm &form);
    ~TFormShortcuts() override;

    // The modifiers held on the keyboard now (not those of the key's event).
    std::function<Qt::KeyboardModifiers()> KeyboardState;

    // What key does in the window's present state; None leaves it to the commands.
    TFormShortcut ShortcutFor(int key) const;

private:
    void run(TFormShortcut command);
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool inMainWindow(const QObject *watched) const;
    bool propertiesAllowed() const;

    TMainForm &form;
    // The key claimed at its shortcut check, whose press then runs the command.
    int claimedKey = 0;
    TFormShortcut claimed = TFormShortcut::None;
};
