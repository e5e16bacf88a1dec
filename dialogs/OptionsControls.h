#pragma once

#include <array>
#include <span>

#include "foundation/Language.h"
#include "foundation/SettingsCatalogue.h"

// The controls of the settings window's pages, written down once: what each is, where it sits, its texts and
// its fixed lists. The window builds its pages and applies its language from this table.

enum class TOptionKind
{
    Label,
    CheckBox,
    RadioButton,
    ComboBox,     // a drop-down list
    EditComboBox, // a combo box whose text can be typed
    Edit,
    Memo,
    SpinBox,
    TimePicker,
    DatePicker,
    CheckListBox, // a list whose items are ticked
    ListView,     // rows under column headers
    RowView,      // rows under column headers, read from a model the page gives it
    GroupBox,
    Button,
    ActionButton, // a button showing and running its action
    Action,       // a command of the window, shown by the controls that name it
};

// A language text: section and id; id 0 is none.
struct TOptionText
{
    TLanguageSection Section = TLanguageSection::OptionsForm;
    int Id = 0;
};

// How a text becomes a control's caption.
enum class TCaptionRule
{
    Plain,
    Padded,       // " " + text + " ", as group box captions are
    LeadingBlank, // " " + text
};

// What fills the "%1" of a caption.
enum class TCaptionArgument
{
    None,
    ApplicationTitle, // the application's title
    PortalTitle,      // the portal's title
};

// States a control has as designed, before any loading.
enum TOptionDesign : unsigned
{
    AsDesigned = 0,
    DesignHidden = 1,
    DesignDisabled = 2,
    DesignReadOnly = 4,
    DesignPassword = 8, // an edit showing "*" for each character
    DesignWide = 16,    // a path's box: the width its line leaves, whatever its history holds
};

// How a control shows its option when the window is loaded, and gives it back when it is applied.
enum class TOptionRule
{
    None,
    Tick,         // a check box is ticked by the Boolean option
    TickForOne,   // a check box is ticked only by the number 1
    Text,         // an edit, a memo or an editable combo box shows the text
    TrimmedText,  // as Text; stored without leading and trailing blanks
    Index,        // a combo box selects the item of that index; none out of range, and the index is kept
    IndexFromOne, // a combo box selects the item before that index; as Index out of range
    ByText,       // a combo box selects the item that reads the number in decimal; a stored number the
                  // list lacks gets an item of its own, and is kept until the user picks another
    Clamped,      // as ByText in an editable box: a stored number the list lacks is shown and kept until
                  // another is entered; an entered number is kept within the list when applied
    Value,        // a spin box shows the number, its range widened to a stored number beyond it
    Time,         // a time picker shows the time of day
    Date,         // a date picker shows the day
};

// The option a control shows, and the rule between them.
struct TOptionBinding
{
    TOptionRule Rule = TOptionRule::None;
    TSettingField Field{};
    // ByText and Clamped: the number applied when the box holds none.
    qint32 Fallback = 0;
    // Clamped: the limit applied when the list's last item is no number.
    qint32 Limit = 0;
};

// Items of UserAgentComboBox: the system browser's user agent, while there is one, has the slot of its item.
inline constexpr int NoUserAgentItem = 7;
inline constexpr int SystemUserAgentItem = 8;
// The slot of the user's own text in the options' user agents.
inline constexpr int OwnUserAgentSlot = 9;

// The periods of LastNewsPeriodComboBox's items, in hours.
inline constexpr std::array<qint32, 8> NewsPeriods = {1, 2, 3, 6, 12, 24, 48, 72};
// The item of LastNewsPeriodComboBox that shows the period; the 12 hours' for a period the list lacks.
int NewsPeriodItem(qint32 hours);

struct TOptionControl
{
    int Page;
    TOptionKind Kind;
    const char *Name;
    const char *Parent = nullptr; // the group box holding it; none: the page
    bool Beside = false;          // on the line of the control before it
    TOptionText Text{};
    TCaptionRule Rule = TCaptionRule::Plain;
    TCaptionArgument Argument = TCaptionArgument::None;
    TOptionText Hint{};
    // Items of a list or a check list, or columns of a list view, from the language; they replace the
    // designed items, and the fixed items follow them.
    std::span<const TOptionText> TextItems{};
    const char *Items = nullptr;      // fixed items, "|" between them
    const char *DesignText = nullptr; // a caption no language changes
    int Minimum = 0;                  // of a spin box
    int Maximum = 0;
    int Step = 1;
    int Tag = 0;
    const char *Action = nullptr; // the action a button shows and runs
    unsigned Design = AsDesigned;
    // Its change runs a handler of its own (or none), not only ApplyBtnStateChange.
    bool OwnChange = false;
    // The option it shows by a rule of its own; what the rules do not say the window does itself.
    TOptionBinding Option{};
};

// Every control of the settings window's pages, page by page; a group box comes before what it holds.
std::span<const TOptionControl> OptionControls();
// The fixed items of control, in order.
QStringList FixedItems(const TOptionControl &control);
