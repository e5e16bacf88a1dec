#pragma once

#include <span>

class QObject;
class QString;
class TMainForm;

// What a row of the main window's language pass does with its text.
enum class TTextRole
{
    Caption,         // the caption: Before, the text, After
    Hint,            // the hint: Before, the text, After
    CaptionAndHint,  // the caption, and the same as hint
    HintLine,        // a further line of the hint
    TitleCaption,    // the caption: the text, a blank and the application title
    TitleTemplate,   // the caption: the text with "%1" filled with the application title
    HintFromCaption, // the hint: the current caption (the row's text id is unused)
    HintAndKeys,     // the hint: the text and, in brackets, the keys of After (Qt's portable form) as the
                     // language names them
};

// One row of the pass: a control or action of the main window by its object name, or a step of an area
// that applies texts of its own.
struct TLanguageRow
{
    const char *Name = nullptr;
    int Id = 0;
    TTextRole Role = TTextRole::Caption;
    const char *Before = "";
    const char *After = "";
    void (*Step)(TMainForm &form) = nullptr;
};

// The rows in the order the pass applies them.
std::span<const TLanguageRow> MainLanguageRows();

// The caption of a control (an action, a menu or a button), without the label of its hot key.
QString ControlCaption(const QObject *control);
// The caption the pass gives control, before a command's state (the selection, a count) changes it; empty
// when no row captions it.
QString LanguageCaption(const TMainForm &form, const QObject *control);
