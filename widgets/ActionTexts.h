#pragma once

#include <QString>

class QAction;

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
    // The property of an action that holds the label of its hot key.
    static constexpr const char *HotKeyLabelProperty = "HotKeyLabel";
};
