#pragma once

#include <QString>

class IMainForm;
class QWidget;

// What Escape does in a dialog.
enum class TEscapeRule
{
    Cancel,  // a dialog is rejected, another window closes
    Nothing, // the key is eaten
};

// What F1 opens in a dialog.
struct TDialogHelp
{
    enum class TKind
    {
        Nothing,
        Contents, // the help file's contents
        Topic,    // the page Page of the help file
    };
    TKind Kind = TKind::Nothing;
    QString Page; // without ".htm"

    static TDialogHelp Contents() { return {TKind::Contents, {}}; }
    static TDialogHelp Topic(const QString &page) { return {TKind::Topic, page}; }
};

// The rules every dialog of the program follows, installed once its controls exist: Escape and F1 as
// given (the help through mainForm), the address word break in its edit boxes, the move back onto the
// desktop on each activation, and the caption of the button Enter would press in bold: the focused
// button, or the default button while the focus is on no other button and on no multi-line text box.
// Font character sets and check box widths need no rule here: the fonts are Unicode and the layouts size
// check boxes to their captions.
void InstallDialogRules(QWidget *form, IMainForm &mainForm, TEscapeRule escape, const TDialogHelp &help);

// The help topic F1 opens for page: the page of the program's help with ".htm".
QString HelpTopic(const QString &page);

// Centres form on the main window, or on the primary screen's free area while the main window is hidden.
void CentreOnMainWindow(QWidget *form, const IMainForm &mainForm);
// Centres form on the primary screen's free area.
void CentreOnScreen(QWidget *form);

// Shows control in the window colour while inForce (enabled, or its value in force), else in the
// button-face colour.
void SetInForceLook(QWidget *control, bool inForce);
// Enabled in the window colour, or disabled in the button-face colour.
void EnableInForce(QWidget *control, bool enable);
