#pragma once

#include <QString>

class QAction;
class QMenu;

// How the program's commands carry their texts: the main window's and the windows that take over its
// commands.
struct TActionTexts
{
    // The hint shows as the tool tip and in the status bar.
    static void SetActionHint(QAction *action, const QString &hint);
    // The caption, followed by the label of the global hot key that runs the action where it has one.
    static void SetActionCaption(QAction *action, const QString &caption);
    // The caption without that label.
    static QString ActionCaption(const QAction *action);
    // The title of the window the action opens: its caption without the access letter and the dots that
    // announce the window.
    static QString WindowTitle(const QAction *action);
    // The letter a caption underlines for Alt, lower case; null without one ("&&" shows a plain "&").
    static QChar AccessLetter(const QString &caption);
    // Captions that are data, not language texts (column names, file names, percentages, an address):
    // the item without a letter gets the first letter or digit of its caption that no other shown item of
    // the menu has; an item whose letters are all taken keeps none.
    static void GiveAccessLetter(QAction *item, const QMenu &menu);
    // The same for each shown item of the menu that has no letter; a hidden one gets its letter when shown.
    static void GiveAccessLetters(const QMenu &menu);
    // The property of an action that holds the label of its hot key.
    static constexpr const char *HotKeyLabelProperty = "HotKeyLabel";
};
