/*
 * Describes the controls of the settings window as one constant table, page by page from 0 to 21,
 * and answers small questions about it. Short builder functions turn a text id or an option field
 * into the structures an entry holds, and named arrays give the translated items and columns. An
 * entry's Parent and Action name entries that stand above it in the table. Other code gets the
 * table through OptionControls, finds entries by Name and moves values by their Option binding, so
 * names and item positions are a contract with that code. FixedItems and NewsPeriodItem help with
 * the choices of the combo boxes.
 */
#include "dialogs/OptionsControls.h"

#include <QStringList>
#include <algorithm>

#include "foundation/ProgrammOptions.h"

namespace {

using enum TOptionKind;
using enum TCaptionRule;
using enum TCaptionArgument;

// Pairs an id with the section of the settings window's own texts. The ids passed here run from
// 15000 to 15912, and a number means something only together with its section, so a text from
// another range needs one of the builders below. Example: opt(15011) gives the caption of
// StartUpCheckBox as the pair OptionsForm and 15011.
constexpr TOptionText opt(int id)
{
    // Just the pair is kept. No string is read here, which lets the arrays below be compile-time
    // constants that exist before any language text is at hand; whoever shows the control has to
    // look the text up.
    return {TLanguageSection::OptionsForm, id};
}
// For texts shared with the rest of the program, with ids in the 13000s here. One id may serve
// several controls: 13087 is the caption of four reset buttons on different pages, and 13071
// follows three different number fields. A new wording for one of them therefore changes the
// others too, unless that control gets an id of its own.
constexpr TOptionText general(int id)
{
    return {TLanguageSection::GeneralMessages, id};
}
// Borrows captions from the main menu, so that a button and the menu item with the same id read
// alike. The import and export buttons, the button for other browsers and the plug-in options
// action take theirs from here, with ids in the 11000s.
constexpr TOptionText menu(int id)
{
    return {TLanguageSection::MainMenu, id};
}
// Borrows texts of the main window, with ids in the 12000s: the history box, the button beside the
// schedule's date and the second column of the plug-in list use it. A change of those texts for
// the main window shows up in the settings as well.
constexpr TOptionText mainForm(int id)
{
    return {TLanguageSection::MainForm, id};
}
// Covers texts that belong to the remaining windows, with ids from 30371 to 31312 in this table.
// They stand among the settings' own texts, as in siteColumns, where the last column comes from
// here and the seven before it from opt. The builder has to be chosen per text, not per list.
constexpr TOptionText other(int id)
{
    return {TLanguageSection::OtherForms, id};
}

// Binds a tick box to a yes-or-no option. The field is a member pointer, not an address within
// some object, so the constant table can exist before the options do and works with whichever
// TProgrammOptions the caller hands to StoreOption. The parameter type also guards the table: a
// numeric field such as AutoShutDown does not compile here and needs tickForOne.
constexpr TOptionBinding tick(bool TProgrammOptions::*field)
{
    // Rule and field are enough for this kind. The fallback and the limit that clamped passes as
    // third and fourth values are left at their defaults here, as in the other builders with a
    // single parameter.
    return {TOptionRule::Tick, field};
}
// For a tick box whose option is a number and not a bool. AutoShutDown is the one field bound this
// way. It has a rule of its own because a box knows two states while the field can hold more
// values, so code that reads the option must compare numbers.
constexpr TOptionBinding tickForOne(qint32 TProgrammOptions::*field)
{
    return {TOptionRule::TickForOne, field};
}
// Binds a text option to a memo, an edit or an editable combo box. Some of these fields are
// corrected before or instead of the plain store: applyDialUpPage trims the callback number in its
// edit first, and applyAntivirusPage writes AntivirusFileName itself after looking for the file.
// Adding such a control to a store list would go around that check. VirusTotalAPIKey has a
// trimming rule, written out in its entry because it has no builder.
constexpr TOptionBinding asText(QString TProgrammOptions::*field)
{
    return {TOptionRule::Text, field};
}
// Binds a combo box to a number that holds the position of the chosen item. It is a template
// because the position fields do not all share one integer type; the type is deduced from the
// member pointer. What is saved is the position and not the text, so inserting or moving an item
// gives a different meaning to values that users have already stored. New items belong at the end
// of their list.
template <typename Number> constexpr TOptionBinding asIndex(Number TProgrammOptions::*field)
{
    // The field keeps its own type inside the binding, so this compiles just for number types that
    // TOptionBinding can hold. A field of a new type needs that structure extended first, together
    // with the code that applies the rule.
    return {TOptionRule::Index, field};
}
// Like asIndex, but for a field that counts its choices from one. IReadType is the one user: the
// first item of readTypes stands for 1 and the second for 2. Binding the field with asIndex would
// compile as well and shift the meaning of the stored value by one.
constexpr TOptionBinding asIndexFromOne(qint32 TProgrammOptions::*field)
{
    return {TOptionRule::IndexFromOne, field};
}
// Binds a combo box whose items are numbers to the number itself, with a fallback beside it. Since
// the text counts and not the position, items can be added or moved without changing stored
// options: 90 is the fifth item of AntiFreezeTimerIntervalComboBox, yet the option holds 90, not
// 4. In the entries below, each fallback is also one of the items of its box, and a changed list
// should keep it so.
constexpr TOptionBinding byText(qint32 TProgrammOptions::*field, qint32 fallback)
{
    // The third value is the fallback. The limit stays at its default, because the boxes bound
    // this way are not editable and offer just their fixed numbers.
    return {TOptionRule::ByText, field, fallback};
}
// For the editable number boxes of the downloads page, where the user may type a number that the
// list does not offer. It carries a fallback and a limit for the typed value. Both are qint32, so
// swapping them compiles without a word: MinSectionSize passes 20000 as fallback and 3 as limit,
// while the other two users pass the same number twice, 3 and 3 for downloads, 5 and 5 for
// sections.
constexpr TOptionBinding clamped(qint32 TProgrammOptions::*field, qint32 fallback, qint32 limit)
{
    // The one builder that fills all four values. The order here has to match the order of the
    // members in TOptionBinding, fallback before limit, since nothing but the position tells them
    // apart.
    return {TOptionRule::Clamped, field, fallback, limit};
}
// Binds a spin box to its number. There is no fallback or limit here, because the range stands in
// the entry itself: Minimum and Maximum keep the redial count between 1 and 1000000 and the pause
// between 2 and 1000000. SMMaxSpeedSpinEdit has a range but no binding, since it shows the limit
// of the selected speed mode and applySpeedModes copies both limits from the form.
constexpr TOptionBinding asValue(qint32 TProgrammOptions::*field)
{
    return {TOptionRule::Value, field};
}
// For the time pickers of the scheduler. The option is a full TDateTime, but just its time of day
// counts: applySchedule adds SheduleDate and SheduleStartTime to get the moment of a single start.
// A date of 5 May and a time of 18:00 thus give 18:00 on 5 May, and a date part left in the time
// field would move that moment to another day.
constexpr TOptionBinding asTime(TDateTime TProgrammOptions::*field)
{
    return {TOptionRule::Time, field};
}
// The counterpart of asTime for DateShPicker. Both builders take the same field type, so the
// compiler does not notice if they are mixed up; the picker's kind and the rule have to be matched
// by hand. applySchedule stores this date before it adds the start time and compares the sum with
// the current time.
constexpr TOptionBinding asDate(TDateTime TProgrammOptions::*field)
{
    return {TOptionRule::Date, field};
}

// The choices of SmartModeComboBox. Their positions are what SmartType stores, 0 for the first and
// 1 for the second, so the two must not change places.
constexpr TOptionText smartModes[] = {opt(15075), opt(15076)};
// The choices for sorting downloads into subfolders, saved by position in UseSubFolderType. The
// ids have a gap, because 15112 is the caption of the label beside the box. Position and id
// therefore drift apart: item 2 is 15111, but item 3 is 15113. The position cannot be worked out
// by subtracting the first id.
constexpr TOptionText subFolderTypes[] = {opt(15109), opt(15110), opt(15111),
                                          opt(15113), opt(15114), opt(15115)};
// The one translated choice of FTPoverSSLComboBox. That entry also sets Items, with three fixed
// names that need no translation, which makes four choices in all. FTPSSLType saves the position
// in the filled box, so the order in which the two sources are joined is part of the stored value,
// and another text added here would shift the positions of those that follow.
constexpr TOptionText ftpOverSSLTypes[] = {other(30372)};
// Column captions of the proxy list, from left to right. For a list the position means a column
// and not a stored value, but code that fills or reads cells by column number depends on it all
// the same.
constexpr TOptionText proxyColumns[] = {opt(15171), opt(15172), opt(15173), opt(15174)};
// The eight columns of the site list. The order on screen is the order here, not that of the ids:
// 15260 stands fourth, between 15254 and 15255, and the last caption comes from another section.
// The ids 15256 to 15258 are absent because they are the hints of the buttons below the list.
// Sorting this array by id would put captions over the wrong columns.
constexpr TOptionText siteColumns[] = {opt(15252), opt(15253), opt(15254), opt(15260),
                                       opt(15255), opt(15259), opt(15261), other(30619)};
// The start modes of the scheduler, saved by position in SheduleMode. applySchedule gives meaning
// to two of them by number: 0 is a single start, which is switched off if its moment has passed,
// and 1 is a start on weekdays, which is switched off if no day is ticked. Position 2 gets neither
// check. A changed order here would apply these checks to the wrong mode.
constexpr TOptionText scheduleModes[] = {opt(15303), opt(15304), opt(15305)};
// The seven rows of the day list. The apply saves a ticked day as its row number plus one, so rows
// 0 to 6 become the digits 1 to 7, and ticks in the first, third and fifth row are stored as
// "135". Moving a row would make stored schedules name other days, and since each day is looked up
// as a digit in a text, the numbers must stay below ten.
constexpr TOptionText weekDays[] = {opt(15311), opt(15312), opt(15313), opt(15314),
                                    opt(15315), opt(15316), opt(15317)};
// The two choices of IReadTypeComboBox. Its binding counts from one, so unlike the other lists
// saved by position, the first item stands for 1 here.
constexpr TOptionText readTypes[] = {opt(15413), opt(15414)};
// Two columns of the sound list, and applyHttpSoundsAndKeys relies on both: it reads the tick of
// column 0 as whether the sound is used, and the text of column 1 as the sound file. A further
// column belongs after them, or the apply would save a different text as the file.
constexpr TOptionText soundColumns[] = {opt(15422), opt(15423)};
// The captions for the values in NewsPeriods, a separate array whose name differs just in its
// first letter. Item and value are matched by position: applyStatistics takes the selected row and
// reads the period at the same place in NewsPeriods. The two need the same order and the same
// length, which nothing checks here, so a period has to be added to or removed from both.
constexpr TOptionText newsPeriods[] = {opt(15532), opt(15533), opt(15534), opt(15535),
                                       opt(15536), opt(15537), opt(15538), opt(15539)};
// The columns of the plug-in list. applyPlugins reads the tick in column 0, so the caption with id
// 15554 heads the column in which plug-ins are switched on and off. The second caption is borrowed
// from the main window.
constexpr TOptionText pluginColumns[] = {opt(15554), mainForm(12011), opt(15555), opt(15556)};

// One list of section counts for two boxes, the fixed one beside the speed modes and the editable
// one on the downloads page. FixedItems splits it at the bars into eight items. The item's text is
// the count and its position is one less: "3" stands at position 2. A change here reaches both
// boxes, and the fallbacks of 1 and 3 sections for the speed modes and 5 for downloads should stay
// among the items.
constexpr const char *sectionCounts = "1|2|3|4|5|6|7|8";

// clang-format off
const TOptionControl controls[] = {
    // 0: general
    {.Page = 0, .Kind = CheckBox, .Name = "StartUpCheckBox", .Text = opt(15011),
     .Option = tick(&TProgrammOptions::LaunchOnStartup)},
    {.Page = 0, .Kind = CheckBox, .Name = "URLMonitoringCheckBox", .Text = opt(15012),
     .Option = tick(&TProgrammOptions::URLClipboardMonitoring)},
    {.Page = 0, .Kind = CheckBox, .Name = "StartMinimizedToTrayCheckBox", .Text = opt(15023),
     .Design = DesignHidden | DesignDisabled, .Option = tick(&TProgrammOptions::StartMinimizedToTray)},
    {.Page = 0, .Kind = CheckBox, .Name = "ShowAVCCheckBox", .Text = opt(15029)},
    {.Page = 0, .Kind = CheckBox, .Name = "ShowTrayIconCheckBox", .Text = opt(15030), .OwnChange = true,
     .Option = tick(&TProgrammOptions::ShowTrayIcon)},
    {.Page = 0, .Kind = CheckBox, .Name = "ShowTrayIconAnimationCheckBox", .Text = opt(15033),
     .Option = tick(&TProgrammOptions::ShowTrayIconAnimation)},
    {.Page = 0, .Kind = CheckBox, .Name = "UseMinimizeToTrayOnCloseCheckBox", .Text = opt(15031),
     .Option = tick(&TProgrammOptions::UseMinimizeToTrayOnClose)},

    // 1: browser integration
    {.Page = 1, .Kind = CheckBox, .Name = "IEIntegrCheckBox", .Text = opt(15014), .OwnChange = true,
     .Option = tick(&TProgrammOptions::IEInt)},
    {.Page = 1, .Kind = CheckBox, .Name = "AdvancedIEIntCheckBox", .Text = opt(15019), .OwnChange = true,
     .Option = tick(&TProgrammOptions::AdvancedIEInt)},
    {.Page = 1, .Kind = CheckBox, .Name = "OpenCanceledURLsInBrowserCheckBox", .Text = opt(15024),
     .OwnChange = true, .Option = tick(&TProgrammOptions::OpenCanceledURLsInBrowser)},
    {.Page = 1, .Kind = CheckBox, .Name = "ShowQKBarCheckBox", .Text = opt(15015), .Argument = ApplicationTitle},
    {.Page = 1, .Kind = Label, .Name = "AutoStartLabel", .Text = opt(15016)},
    {.Page = 1, .Kind = Memo, .Name = "DownloadExtensionsMemo",
     .Option = asText(&TProgrammOptions::DownloadExtensions)},
    {.Page = 1, .Kind = Button, .Name = "ResetToDefaultExtSpeedButton", .Text = general(13087),
     .Hint = general(13088)},
    {.Page = 1, .Kind = Label, .Name = "IgnoreURLwithLabel", .Text = opt(15027)},
    {.Page = 1, .Kind = Memo, .Name = "IgnoreURLwithMemo", .Hint = opt(15028),
     .Option = asText(&TProgrammOptions::IgnoreURLFromSites)},
    {.Page = 1, .Kind = GroupBox, .Name = "OtherBrowsersGroupBox", .Text = opt(15022), .Rule = Padded},
    {.Page = 1, .Kind = CheckBox, .Name = "NMIntegrCheckBox", .Parent = "OtherBrowsersGroupBox",
     .DesignText = "Firefox", .OwnChange = true},
    {.Page = 1, .Kind = CheckBox, .Name = "ChromeIntegrCheckBox", .Parent = "OtherBrowsersGroupBox",
     .DesignText = "Chrome", .OwnChange = true},
    {.Page = 1, .Kind = CheckBox, .Name = "EdgeIntegrCheckBox", .Parent = "OtherBrowsersGroupBox",
     .DesignText = "Edge", .OwnChange = true},
    {.Page = 1, .Kind = CheckBox, .Name = "OtherIntegrCheckBox", .Parent = "OtherBrowsersGroupBox",
     .Text = opt(15021), .OwnChange = true},
    {.Page = 1, .Kind = CheckBox, .Name = "UseAltCtrlCheckBox", .Parent = "OtherBrowsersGroupBox",
     .Text = opt(15017), .Hint = opt(15018), .Option = tick(&TProgrammOptions::UseAltCtrlKeys)},
    {.Page = 1, .Kind = Button, .Name = "OtherBrowsersButton", .Parent = "OtherBrowsersGroupBox",
     .Text = menu(11057)},
    {.Page = 1, .Kind = Button, .Name = "MoreFirefoxBitBtn", .Parent = "OtherBrowsersGroupBox", .Beside = true,
     .Text = opt(15025), .Hint = opt(15026), .Design = DesignHidden | DesignDisabled},
    {.Page = 1, .Kind = Label, .Name = "BrowsersNotFoundLabel", .Parent = "OtherBrowsersGroupBox"},

    // 2: connection
    {.Page = 2, .Kind = GroupBox, .Name = "ConnectionTypeGroupBox", .Text = opt(15051), .Rule = Padded},
    {.Page = 2, .Kind = ComboBox, .Name = "TypeSpeedComboBox", .Parent = "ConnectionTypeGroupBox",
     .OwnChange = true, .Option = asIndex(&TProgrammOptions::ConnectionType)},
    {.Page = 2, .Kind = Label, .Name = "SpeedLabel", .Parent = "ConnectionTypeGroupBox", .Beside = true,
     .Hint = opt(15090)},
    {.Page = 2, .Kind = GroupBox, .Name = "SpeedModeGroupBox", .Text = opt(15060), .Rule = Padded},
    {.Page = 2, .Kind = RadioButton, .Name = "UnlimitedRadioButton", .Parent = "SpeedModeGroupBox",
     .Text = opt(15061), .Tag = 0, .OwnChange = true},
    {.Page = 2, .Kind = RadioButton, .Name = "AverageRadioButton", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Text = opt(15062), .Tag = 1, .OwnChange = true},
    {.Page = 2, .Kind = RadioButton, .Name = "SlowRadioButton", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Text = opt(15063), .Tag = 2, .OwnChange = true},
    {.Page = 2, .Kind = RadioButton, .Name = "SmartRadioButton", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Text = opt(15064), .Hint = opt(15068), .Tag = 3, .OwnChange = true},
    {.Page = 2, .Kind = RadioButton, .Name = "ManualRadioButton", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Text = opt(15069), .Tag = 4, .OwnChange = true},
    {.Page = 2, .Kind = Label, .Name = "SMMaxSpeedLabel", .Parent = "SpeedModeGroupBox", .Text = opt(15065)},
    {.Page = 2, .Kind = SpinBox, .Name = "SMMaxSpeedSpinEdit", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Minimum = 0, .Maximum = 10000000, .Step = 512},
    {.Page = 2, .Kind = Label, .Name = "SMMaxSectionPerDownloadLabel", .Parent = "SpeedModeGroupBox",
     .Text = opt(15066)},
    {.Page = 2, .Kind = ComboBox, .Name = "SMMaxSectionsComboBox", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Items = sectionCounts},
    {.Page = 2, .Kind = Label, .Name = "SmartModeLabel", .Parent = "SpeedModeGroupBox"},
    {.Page = 2, .Kind = ComboBox, .Name = "SmartModeComboBox", .Parent = "SpeedModeGroupBox", .Beside = true,
     .TextItems = smartModes, .OwnChange = true, .Option = asIndex(&TProgrammOptions::SmartType)},
    {.Page = 2, .Kind = Label, .Name = "SmartProgramsLabel", .Parent = "SpeedModeGroupBox", .Text = opt(15070)},
    {.Page = 2, .Kind = Edit, .Name = "SmartProgramsEdit", .Parent = "SpeedModeGroupBox", .Hint = opt(15071),
     .OwnChange = true},
    {.Page = 2, .Kind = Button, .Name = "AddProgramBitBtn", .Parent = "SpeedModeGroupBox", .Beside = true,
     .Text = general(13084)},
    {.Page = 2, .Kind = Button, .Name = "ResetSmartProgramsBitBtn", .Parent = "SpeedModeGroupBox",
     .Beside = true, .Text = general(13087)},

    // 3: dial-up
    {.Page = 3, .Kind = CheckBox, .Name = "UseDialUPCheckBox", .Text = opt(15052), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseDialUp)},
    {.Page = 3, .Kind = CheckBox, .Name = "DontConnectIfOtherConnectionActiveCheckBox", .Text = opt(15059),
     .Option = tick(&TProgrammOptions::DontConnectIfOtherConnectionActive)},
    {.Page = 3, .Kind = Label, .Name = "DialUpConnectionLabel", .Text = opt(15053)},
    {.Page = 3, .Kind = ComboBox, .Name = "ConnectionComboBox", .Beside = true, .OwnChange = true},
    {.Page = 3, .Kind = Button, .Name = "EditDialUpSpeedButton", .Beside = true, .Text = opt(15054),
     .Design = DesignHidden | DesignDisabled},
    {.Page = 3, .Kind = Label, .Name = "DialUpUserLabel", .Text = general(13017)},
    {.Page = 3, .Kind = Edit, .Name = "DialUpLoginEdit", .Beside = true, .OwnChange = true},
    {.Page = 3, .Kind = Label, .Name = "DialUpPasswordLabel", .Beside = true, .Text = general(13018)},
    {.Page = 3, .Kind = Edit, .Name = "DialUpPasswordEdit", .Beside = true, .Design = DesignPassword,
     .OwnChange = true},
    {.Page = 3, .Kind = Button, .Name = "DialUpApplySpeedButton", .Beside = true, .Text = general(13015)},
    {.Page = 3, .Kind = Label, .Name = "NumberRedialLabel", .Text = opt(15055)},
    {.Page = 3, .Kind = SpinBox, .Name = "NumberRedialSpinEdit", .Beside = true, .Minimum = 1,
     .Maximum = 1000000, .Option = asValue(&TProgrammOptions::DialUpNumberRedials)},
    {.Page = 3, .Kind = CheckBox, .Name = "DialUpNumberAttemptsNotLimitCheckBox", .Beside = true,
     .Text = opt(15056), .OwnChange = true,
     .Option = tick(&TProgrammOptions::DialUpUseNumberRedialsNotLimited)},
    {.Page = 3, .Kind = Label, .Name = "PauseBetweenRedialLabel", .Text = opt(15057)},
    {.Page = 3, .Kind = SpinBox, .Name = "PauseBetweenRedialSpinEdit", .Beside = true, .Minimum = 2,
     .Maximum = 1000000, .Option = asValue(&TProgrammOptions::DialUpPauseBetweenRedial)},
    {.Page = 3, .Kind = Label, .Name = "SecLabel", .Beside = true, .Text = general(13071)},
    {.Page = 3, .Kind = CheckBox, .Name = "UseDialUpMinSpeedCheckBox", .Text = opt(15081), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseDialUpMinSpeed)},
    {.Page = 3, .Kind = EditComboBox, .Name = "DialUpMinSpeedComboBox", .Beside = true,
     .Items = "115200|57600|52000|50000|48000|46600|42000|40000|33600|31200|28800|24000|21600|19200|16800|"
              "14400|9600|4800"},
    {.Page = 3, .Kind = CheckBox, .Name = "CallbackCheckBox", .Text = opt(15082), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseCallBack)},
    {.Page = 3, .Kind = Edit, .Name = "CallbackEdit", .Beside = true,
     .Option = asText(&TProgrammOptions::CallBackNumber)},
    {.Page = 3, .Kind = Label, .Name = "DialUpWithoutEffectLabel", .Text = opt(15912)},

    // 4: HTTP and FTP
    {.Page = 4, .Kind = GroupBox, .Name = "HTTPOptionsGroupBox", .Text = opt(15459), .Rule = Padded},
    {.Page = 4, .Kind = Label, .Name = "UserAgentLabel", .Parent = "HTTPOptionsGroupBox", .Text = opt(15451)},
    {.Page = 4, .Kind = ComboBox, .Name = "UserAgentComboBox", .Parent = "HTTPOptionsGroupBox", .Beside = true,
     .Items = "Tarvelo|Internet Explorer 11|Internet Explorer 10|Internet Explorer 9|Firefox|Chrome|Opera|"
              "No user agent|System browser",
     .OwnChange = true},
    {.Page = 4, .Kind = CheckBox, .Name = "UseHTTP1_1CheckBox", .Parent = "HTTPOptionsGroupBox",
     .Text = opt(15452)},
    {.Page = 4, .Kind = CheckBox, .Name = "UseCookiesCheckBox", .Parent = "HTTPOptionsGroupBox",
     .Text = opt(15453), .Option = tick(&TProgrammOptions::UseCookies)},
    {.Page = 4, .Kind = CheckBox, .Name = "UseReffererCheckBox", .Parent = "HTTPOptionsGroupBox",
     .Text = opt(15454), .Option = tick(&TProgrammOptions::UseAutoRefferer)},
    {.Page = 4, .Kind = CheckBox, .Name = "NotUseHttpCacheCheckBox", .Parent = "HTTPOptionsGroupBox",
     .Text = opt(15457), .Option = tick(&TProgrammOptions::NotUseHTTPCache)},
    {.Page = 4, .Kind = GroupBox, .Name = "FTPOptionsGroupBox", .Text = opt(15469), .Rule = Padded},
    {.Page = 4, .Kind = CheckBox, .Name = "UseFTPPasvModeCheckBox", .Parent = "FTPOptionsGroupBox",
     .Text = opt(15155), .Option = tick(&TProgrammOptions::UseFTPPASVMode)},
    {.Page = 4, .Kind = CheckBox, .Name = "UseAutoFullDownloadFTPFolderCheckBox",
     .Parent = "FTPOptionsGroupBox", .Text = opt(15510),
     .Option = tick(&TProgrammOptions::UseAutoFullDownloadFTPFolder)},
    {.Page = 4, .Kind = Label, .Name = "FTPoverSSLLabel", .Parent = "FTPOptionsGroupBox", .Text = other(30371)},
    {.Page = 4, .Kind = ComboBox, .Name = "FTPoverSSLComboBox", .Parent = "FTPOptionsGroupBox",
     .Beside = true, .TextItems = ftpOverSSLTypes, .Items = "Explicit SSL|Explicit TSL|Implicit SSL",
     .Option = asIndex(&TProgrammOptions::FTPSSLType)},

    // 5: downloads
    {.Page = 5, .Kind = GroupBox, .Name = "DFolderGroupBox", .Text = opt(15101), .Rule = Padded},
    {.Page = 5, .Kind = EditComboBox, .Name = "SaveToComboBox", .Parent = "DFolderGroupBox",
     .Design = DesignWide, .OwnChange = true, .Option = asText(&TProgrammOptions::DefaultSaveFolder)},
    {.Page = 5, .Kind = Button, .Name = "ChangeDirSpeedButton", .Parent = "DFolderGroupBox", .Beside = true,
     .Text = general(13081)},
    {.Page = 5, .Kind = Label, .Name = "UseSubFolderTypeLabel", .Parent = "DFolderGroupBox", .Text = opt(15112)},
    {.Page = 5, .Kind = ComboBox, .Name = "UseSubFolderTypeComboBox", .Parent = "DFolderGroupBox",
     .Beside = true, .TextItems = subFolderTypes, .Option = asIndex(&TProgrammOptions::UseSubFolderType)},
    {.Page = 5, .Kind = GroupBox, .Name = "OtherConnectionGroupBox", .Text = opt(15102), .Rule = Padded},
    {.Page = 5, .Kind = Label, .Name = "MaxDownloadsLabel", .Parent = "OtherConnectionGroupBox",
     .Text = opt(15103)},
    {.Page = 5, .Kind = EditComboBox, .Name = "MaxDownloadsComboBox", .Parent = "OtherConnectionGroupBox",
     .Beside = true, .Items = "1|2|3|4|5|6|7|8|9|10",
     .Option = clamped(&TProgrammOptions::MaxNumberSimultaneouslyDownloads, 3, 3)},
    {.Page = 5, .Kind = Label, .Name = "MaxSectionsLabel", .Parent = "OtherConnectionGroupBox",
     .Text = opt(15104)},
    {.Page = 5, .Kind = EditComboBox, .Name = "MaxSectionsComboBox", .Parent = "OtherConnectionGroupBox",
     .Beside = true, .Items = sectionCounts, .Option = clamped(&TProgrammOptions::MaxNumberSections, 5, 5)},
    {.Page = 5, .Kind = Label, .Name = "MinSectionSizeLabel", .Parent = "OtherConnectionGroupBox",
     .Text = opt(15108)},
    {.Page = 5, .Kind = EditComboBox, .Name = "MinSectionSizeComboBox", .Parent = "OtherConnectionGroupBox",
     .Beside = true,
     .Items = "10000|20000|30000|50000|70000|100000|200000|300000|500000|1000000|2000000|5000000|10000000",
     .Option = clamped(&TProgrammOptions::MinSectionSize, 20000, 3)},
    {.Page = 5, .Kind = Label, .Name = "BytesLabel", .Parent = "OtherConnectionGroupBox", .Beside = true,
     .Text = general(13072)},
    {.Page = 5, .Kind = Label, .Name = "MaxErrorsLabel", .Parent = "OtherConnectionGroupBox", .Text = opt(15105)},
    {.Page = 5, .Kind = ComboBox, .Name = "MaxErrorsComboBox", .Parent = "OtherConnectionGroupBox",
     .Beside = true, .Items = "10|20|30|50|70|100|150|200|300|500|1000|5000|10000|100000|500000|1000000",
     .Option = byText(&TProgrammOptions::MaxNumberRestartAttempt, 50)},
    {.Page = 5, .Kind = Label, .Name = "AttemptPauseLabel", .Parent = "OtherConnectionGroupBox",
     .Text = opt(15107)},
    {.Page = 5, .Kind = ComboBox, .Name = "AttemptPauseComboBox", .Parent = "OtherConnectionGroupBox",
     .Beside = true, .Items = "1|2|3|4|5|10|15|20|30|40|60|120",
     .Option = byText(&TProgrammOptions::AttemptPause, 10)},
    {.Page = 5, .Kind = Label, .Name = "AttemptPauseSecLabel", .Parent = "OtherConnectionGroupBox",
     .Beside = true, .Text = general(13071)},
    {.Page = 5, .Kind = Label, .Name = "AntiFreezeTimerIntervalLabel", .Parent = "OtherConnectionGroupBox",
     .Text = opt(15106)},
    {.Page = 5, .Kind = ComboBox, .Name = "AntiFreezeTimerIntervalComboBox",
     .Parent = "OtherConnectionGroupBox", .Beside = true, .Items = "20|30|40|60|90|120|180|240|300|360|480",
     .Option = byText(&TProgrammOptions::AntiFreezeTimerInterval, 90)},
    {.Page = 5, .Kind = Label, .Name = "AntiFreezeSecLabel", .Parent = "OtherConnectionGroupBox", .Beside = true,
     .Text = general(13071)},
    {.Page = 5, .Kind = CheckBox, .Name = "UseErrorIgnoringCheckBox", .Text = opt(15130),
     .Option = tick(&TProgrammOptions::UseErrorIgnoring)},
    {.Page = 5, .Kind = CheckBox, .Name = "UseReserveDiskSpaceCheckBox", .Text = opt(15135),
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseReserveDiskSpace)},

    // 6: categories
    {.Page = 6, .Kind = CheckBox, .Name = "UseCloudsCheckBox", .Text = opt(15181), .OwnChange = true},
    {.Page = 6, .Kind = Button, .Name = "ResetCloudsBitBtn", .Beside = true, .Text = opt(15182),
     .Hint = opt(15183)},
    {.Page = 6, .Kind = CheckBox, .Name = "ShowDownloadsFromSubNodesCheckBox", .Text = opt(15462),
     .Option = tick(&TProgrammOptions::ShowDownloadsFromSubNodes)},

    // 7: video services; the video-format group is kept hidden, the video services keep their own settings
    {.Page = 7, .Kind = GroupBox, .Name = "YouTubeGroupBox", .Text = opt(15121), .Rule = Padded,
     .Design = DesignHidden},
    {.Page = 7, .Kind = ComboBox, .Name = "VideoQualityComboBox", .Parent = "YouTubeGroupBox", .OwnChange = true},
    {.Page = 7, .Kind = ComboBox, .Name = "VideoFormatComboBox", .Parent = "YouTubeGroupBox", .Beside = true,
     .OwnChange = true},
    {.Page = 7, .Kind = Label, .Name = "VideoservLabel1", .Text = opt(15123)},
    {.Page = 7, .Kind = Label, .Name = "VideoServLabel2", .Beside = true},

    // 8: miscellaneous
    {.Page = 8, .Kind = CheckBox, .Name = "UseDescriptIonFileCheckBox", .Text = opt(15461), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseUpdateDescriptIonFile)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseOEMForDescriptIonFileCheckBox", .Text = opt(15467),
     .Option = tick(&TProgrammOptions::UseOEMForDescriptIonFile)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseTXTDescriptionFileCheckBox", .Text = opt(15466),
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseTXTDescriptionFile)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseTXTDescriptionFileOnlyCheckBox", .Text = opt(15468),
     .Option = tick(&TProgrammOptions::UseTXTDescriptionFileOnly)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseFileDateTimeFromServerCheckBox", .Text = opt(15463),
     .Option = tick(&TProgrammOptions::UseFileDateTimeFromServer)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseCheckLastModifiedCheckBox", .Text = opt(15456),
     .Option = tick(&TProgrammOptions::UseCheckLastModified)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseAutoRenameFileCheckBox", .Text = opt(15464),
     .Option = tick(&TProgrammOptions::UseAutoRenameFile)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseAutoRenameFileOnDiskCheckBox", .Text = opt(15465),
     .Option = tick(&TProgrammOptions::UseAutoRenameFileOnDisk)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseAutoGetSizeCheckBox", .Text = opt(15131),
     .Option = tick(&TProgrammOptions::UseAutoGetSize)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseZIPCheckBox", .Text = opt(15132), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseZIP)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseZIPFireModeCheckBox", .Text = opt(15133),
     .Option = tick(&TProgrammOptions::UseZIPFireMode)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseSearchFileInHistoryCheckBox", .Text = opt(15134),
     .Option = tick(&TProgrammOptions::UseSearchFileInHistory)},
    {.Page = 8, .Kind = CheckBox, .Name = "IAutomaticallyDeleteDownloadedCheckBox", .Text = opt(15408),
     .Option = tick(&TProgrammOptions::IAutomaticallyDeleteDownloaded)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseGetImgSrcForTextHtmlFilesCheckBox", .Text = opt(15136),
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseGetImgSrcForTextHtmlFiles)},
    {.Page = 8, .Kind = CheckBox, .Name = "UseAskGetImgSrcForTextHtmlFilesCheckBox", .Text = opt(15137),
     .Option = tick(&TProgrammOptions::UseAskGetImgSrcForTextHtmlFiles)},

    // 9: proxy servers
    {.Page = 9, .Kind = Action, .Name = "UseIEProxySettingsAction", .Text = opt(15156), .Rule = LeadingBlank},
    {.Page = 9, .Kind = CheckBox, .Name = "UseIEProxySettingsCheckBox", .Action = "UseIEProxySettingsAction",
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseIEProxySettings)},
    {.Page = 9, .Kind = GroupBox, .Name = "ProxyGroupBox", .Text = opt(15160), .Rule = Padded},
    {.Page = 9, .Kind = Action, .Name = "UseHTTPProxyAction"},
    {.Page = 9, .Kind = CheckBox, .Name = "UseHTTPProxyCheckBox", .Parent = "ProxyGroupBox",
     .Text = opt(15151), .Rule = LeadingBlank, .Action = "UseHTTPProxyAction", .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseHTTPProxy)},
    {.Page = 9, .Kind = ComboBox, .Name = "HTTPProxyServerComboBox", .Parent = "ProxyGroupBox", .Beside = true,
     .Design = DesignWide, .OwnChange = true},
    {.Page = 9, .Kind = Action, .Name = "UseHTTPSProxyAction"},
    {.Page = 9, .Kind = CheckBox, .Name = "UseHTTPSProxyCheckBox", .Parent = "ProxyGroupBox",
     .Text = opt(15159), .Rule = LeadingBlank, .Action = "UseHTTPSProxyAction", .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseHTTPSProxy)},
    {.Page = 9, .Kind = ComboBox, .Name = "HTTPSProxyServerComboBox", .Parent = "ProxyGroupBox", .Beside = true,
     .Design = DesignWide, .OwnChange = true},
    {.Page = 9, .Kind = Action, .Name = "UseFTPProxyAction"},
    {.Page = 9, .Kind = CheckBox, .Name = "UseFTPProxyCheckBox", .Parent = "ProxyGroupBox",
     .Text = opt(15153), .Rule = LeadingBlank, .Action = "UseFTPProxyAction", .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseFTPProxy)},
    {.Page = 9, .Kind = ComboBox, .Name = "FTPProxyServerComboBox", .Parent = "ProxyGroupBox", .Beside = true,
     .Design = DesignWide, .OwnChange = true},
    {.Page = 9, .Kind = CheckBox, .Name = "UseProxyLocalAddressBypassCheckBox", .Parent = "ProxyGroupBox",
     .Text = opt(15157), .OwnChange = true, .Option = tick(&TProgrammOptions::UseProxyLocalAddressBypass)},
    {.Page = 9, .Kind = Edit, .Name = "ProxyBypassAddressesEdit", .Parent = "ProxyGroupBox", .Beside = true,
     .Option = asText(&TProgrammOptions::ProxyBypassAddresses)},
    {.Page = 9, .Kind = Button, .Name = "ResetProxyBypassBitBtn", .Parent = "ProxyGroupBox", .Beside = true,
     .Text = general(13087)},
    {.Page = 9, .Kind = GroupBox, .Name = "ProxyManagerGroupBox", .Text = opt(15170), .Rule = Padded},
    {.Page = 9, .Kind = RowView, .Name = "ProxyListView", .Parent = "ProxyManagerGroupBox",
     .TextItems = proxyColumns, .OwnChange = true},
    {.Page = 9, .Kind = Action, .Name = "ProxyAddAction", .Text = general(13084)},
    {.Page = 9, .Kind = ActionButton, .Name = "AddHTTPProxyBitBtn", .Parent = "ProxyManagerGroupBox",
     .Action = "ProxyAddAction"},
    {.Page = 9, .Kind = Action, .Name = "ProxyEditAction", .Text = general(13081)},
    {.Page = 9, .Kind = ActionButton, .Name = "EditHTTPProxyBitBtn", .Parent = "ProxyManagerGroupBox",
     .Beside = true, .Action = "ProxyEditAction"},
    {.Page = 9, .Kind = Action, .Name = "ProxyDeleteAction", .Text = general(13085)},
    {.Page = 9, .Kind = ActionButton, .Name = "DeleteHTTPProxyBitBtn", .Parent = "ProxyManagerGroupBox",
     .Beside = true, .Action = "ProxyDeleteAction"},
    {.Page = 9, .Kind = Action, .Name = "ProxyMoveUpAction", .Text = other(31311)},
    {.Page = 9, .Kind = ActionButton, .Name = "ProxyMoveUpBitBtn", .Parent = "ProxyManagerGroupBox",
     .Beside = true, .Action = "ProxyMoveUpAction"},
    {.Page = 9, .Kind = Action, .Name = "ProxyMoveDownAction", .Text = other(31312)},
    {.Page = 9, .Kind = ActionButton, .Name = "ProxyMoveDownBitBtn", .Parent = "ProxyManagerGroupBox",
     .Beside = true, .Action = "ProxyMoveDownAction"},

    // 10: automation
    {.Page = 10, .Kind = GroupBox, .Name = "AutoOffGroupBox", .Text = opt(15201), .Rule = Padded},
    {.Page = 10, .Kind = CheckBox, .Name = "AutoHangUpCheckBox", .Parent = "AutoOffGroupBox",
     .Text = opt(15202), .OwnChange = true, .Option = tick(&TProgrammOptions::AutoHangUp)},
    {.Page = 10, .Kind = CheckBox, .Name = "AutoShutDownCheckBox", .Parent = "AutoOffGroupBox",
     .Text = opt(15203), .Option = tickForOne(&TProgrammOptions::AutoShutDown)},
    {.Page = 10, .Kind = GroupBox, .Name = "FastUpdateGroupBox", .Text = opt(15208), .Rule = Padded,
     .Argument = ApplicationTitle},
    {.Page = 10, .Kind = CheckBox, .Name = "UseFastUpdateCheckBox", .Parent = "FastUpdateGroupBox",
     .Text = opt(15209), .OwnChange = true, .Option = tick(&TProgrammOptions::UseAutoFU)},
    {.Page = 10, .Kind = ComboBox, .Name = "FUIntervalComboBox", .Parent = "FastUpdateGroupBox",
     .Beside = true, .Items = "1|2|3|4|5|10|15|20|30", .Option = byText(&TProgrammOptions::FUInterval, 5)},
    {.Page = 10, .Kind = Label, .Name = "FastUpdateDaysLabel", .Parent = "FastUpdateGroupBox", .Beside = true,
     .Text = general(13073)},
    // Kept hidden: an update's installer carries no digest or signature to check, so it never runs without
    // the user's yes; the setting stays in the file as it was.
    {.Page = 10, .Kind = CheckBox, .Name = "UseSilentUpdateCheckBox", .Parent = "FastUpdateGroupBox",
     .Text = opt(15215), .Design = DesignHidden},
    {.Page = 10, .Kind = Button, .Name = "CheckForUpdateBitBtn", .Parent = "FastUpdateGroupBox"},
    {.Page = 10, .Kind = GroupBox, .Name = "OnStartGroupBox", .Text = opt(15210), .Rule = Padded},
    {.Page = 10, .Kind = CheckBox, .Name = "AutoStartAllCheckBox", .Parent = "OnStartGroupBox",
     .Text = opt(15211), .Option = tick(&TProgrammOptions::AutoStartAll)},
    {.Page = 10, .Kind = GroupBox, .Name = "OtherAutoGroupBox", .Text = opt(15212), .Rule = Padded},
    {.Page = 10, .Kind = CheckBox, .Name = "AutoReconnectCheckBox", .Parent = "OtherAutoGroupBox",
     .Text = opt(15213), .Option = tick(&TProgrammOptions::AutoReconnect)},

    // 11: antivirus
    {.Page = 11, .Kind = CheckBox, .Name = "AntiVirusCheckBox", .Text = opt(15205), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseAntivirusCheckingWhenDownload)},
    {.Page = 11, .Kind = Label, .Name = "AntivirusFileNameLabel", .Text = opt(15206)},
    {.Page = 11, .Kind = EditComboBox, .Name = "AntivirusFileNameComboBox", .Design = DesignWide,
     .OwnChange = true, .Option = asText(&TProgrammOptions::AntivirusFileName)},
    {.Page = 11, .Kind = Button, .Name = "FindAVPathSpeedButton", .Beside = true, .Text = general(13082)},
    {.Page = 11, .Kind = Label, .Name = "AntivirusParamsLabel", .Text = opt(15207)},
    {.Page = 11, .Kind = Edit, .Name = "AntiVirusParametersEdit",
     .Option = asText(&TProgrammOptions::AntivirusFileNameParameters)},
    {.Page = 11, .Kind = CheckBox, .Name = "AntivirusCheckWithFollowingExtensionCheckBox", .Text = opt(15214),
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseAntiVirusForFollowingExtentions)},
    {.Page = 11, .Kind = Edit, .Name = "AntiVirusExtensionsEdit",
     .Option = asText(&TProgrammOptions::AntiVirusForFollowingExtentions)},
    {.Page = 11, .Kind = Label, .Name = "VirusTotalAPIKeyLabel", .Text = opt(15216)},
    {.Page = 11, .Kind = Edit, .Name = "VirusTotalAPIKeyEdit", .Design = DesignPassword,
     .Option = {TOptionRule::TrimmedText, &TProgrammOptions::VirusTotalAPIKey}},

    // 12: site manager
    {.Page = 12, .Kind = RowView, .Name = "SPListView", .TextItems = siteColumns, .OwnChange = true},
    {.Page = 12, .Kind = Button, .Name = "AddSPSpeedButton", .Text = general(13084), .Hint = opt(15256)},
    {.Page = 12, .Kind = Action, .Name = "ChangeSPAction", .Text = general(13081), .Hint = opt(15257)},
    {.Page = 12, .Kind = Button, .Name = "EditSPSpeedButton", .Beside = true, .Text = general(13091),
     .Hint = opt(15257), .Action = "ChangeSPAction"},
    {.Page = 12, .Kind = Action, .Name = "DeleteSPAction", .Text = general(13085), .Hint = opt(15258)},
    {.Page = 12, .Kind = Button, .Name = "DeleteSPSpeedButton", .Beside = true, .Text = general(13085),
     .Hint = opt(15258), .Action = "DeleteSPAction"},
    {.Page = 12, .Kind = CheckBox, .Name = "UseSiteManagerContextMenuCheckBox", .Text = opt(15262),
     .Option = tick(&TProgrammOptions::UseSiteManagerContextMenu)},

    // 13: scheduler
    {.Page = 13, .Kind = CheckBox, .Name = "UseSheduleForAllDownloadsCheckBox", .Text = opt(15306),
     .OwnChange = true, .Option = tick(&TProgrammOptions::UseSheduleForAllDownloads)},
    {.Page = 13, .Kind = Action, .Name = "UseSheduleStartAction"},
    {.Page = 13, .Kind = CheckBox, .Name = "StartShCheckBox", .Text = opt(15301), .Hint = opt(15331),
     .Action = "UseSheduleStartAction", .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseStartShedule)},
    {.Page = 13, .Kind = Label, .Name = "WhenShLabel", .Text = opt(15302)},
    {.Page = 13, .Kind = ComboBox, .Name = "ShedulerWhenComboBox", .Beside = true, .TextItems = scheduleModes,
     .OwnChange = true, .Option = asIndex(&TProgrammOptions::SheduleMode)},
    {.Page = 13, .Kind = Label, .Name = "DayShLabel"},
    {.Page = 13, .Kind = DatePicker, .Name = "DateShPicker", .Beside = true, .OwnChange = true,
     .Option = asDate(&TProgrammOptions::SheduleDate)},
    {.Page = 13, .Kind = Button, .Name = "CurrDateShSpeedButton", .Beside = true, .Text = mainForm(12111),
     .Hint = opt(15327)},
    {.Page = 13, .Kind = CheckListBox, .Name = "DayShRxCheckListBox", .TextItems = weekDays},
    {.Page = 13, .Kind = Label, .Name = "TimeShLabel", .Text = opt(15318)},
    {.Page = 13, .Kind = TimePicker, .Name = "TimeStartShPicker", .Beside = true,
     .Option = asTime(&TProgrammOptions::SheduleStartTime)},
    {.Page = 13, .Kind = Button, .Name = "CurrTimeSh1SpeedButton", .Beside = true, .Text = opt(15780),
     .Hint = opt(15326)},
    {.Page = 13, .Kind = Action, .Name = "UseSheduleStopAction"},
    {.Page = 13, .Kind = CheckBox, .Name = "StopShCheckBox", .Text = opt(15319), .Hint = opt(15331),
     .Action = "UseSheduleStopAction", .OwnChange = true, .Option = tick(&TProgrammOptions::UseStopShedule)},
    {.Page = 13, .Kind = Label, .Name = "TimeStopShLabel", .Text = opt(15318)},
    {.Page = 13, .Kind = TimePicker, .Name = "TimeStopShPicker", .Beside = true,
     .Option = asTime(&TProgrammOptions::SheduleStopTime)},
    {.Page = 13, .Kind = Button, .Name = "CurrTimeSh2SpeedButton", .Beside = true, .Text = opt(15780),
     .Hint = opt(15326)},
    {.Page = 13, .Kind = CheckBox, .Name = "AlwaysStopShCheckBox", .Text = opt(15320),
     .Option = tick(&TProgrammOptions::ShedulerAlwaysStop)},
    {.Page = 13, .Kind = GroupBox, .Name = "WhenSuccessShGroupBox", .Text = opt(15321), .Rule = Padded},
    {.Page = 13, .Kind = CheckBox, .Name = "ShutDownShCheckBox", .Parent = "WhenSuccessShGroupBox",
     .Text = opt(15322), .Option = tick(&TProgrammOptions::SheduledShutDown)},
    {.Page = 13, .Kind = CheckBox, .Name = "QuitShCheckBox", .Parent = "WhenSuccessShGroupBox",
     .Text = opt(15323), .Option = tick(&TProgrammOptions::SheduledQuit)},
    {.Page = 13, .Kind = CheckBox, .Name = "HangUpShCheckBox", .Parent = "WhenSuccessShGroupBox",
     .Text = opt(15324), .Option = tick(&TProgrammOptions::SheduledHangUp)},
    {.Page = 13, .Kind = CheckBox, .Name = "SheduledUncheckFilesCheckBox", .Parent = "WhenSuccessShGroupBox",
     .Text = opt(15325), .Option = tick(&TProgrammOptions::SheduledUncheckFiles)},
    {.Page = 13, .Kind = Button, .Name = "AdvSchedulerBitBtn", .Text = opt(15352)},

    // 14: interface
    {.Page = 14, .Kind = GroupBox, .Name = "IDialogsGroupBox", .Text = opt(15401), .Rule = Padded},
    {.Page = 14, .Kind = CheckBox, .Name = "IShowAddDialogCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15402), .Option = tick(&TProgrammOptions::IShowAddDialog)},
    {.Page = 14, .Kind = CheckBox, .Name = "ShowDownloadCompleteCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15403), .Option = tick(&TProgrammOptions::ShowDownloadCompleteDialog)},
    {.Page = 14, .Kind = CheckBox, .Name = "IShowProgressWindowOnBeginCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15404), .Option = tick(&TProgrammOptions::IShowProgressWindowOnBegin)},
    {.Page = 14, .Kind = CheckBox, .Name = "IShowInfoWhenErrorCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15415), .Option = tick(&TProgrammOptions::IShowInfoWhenError)},
    {.Page = 14, .Kind = CheckBox, .Name = "IShowSplashCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15417)},
    {.Page = 14, .Kind = CheckBox, .Name = "IGetFileInfoSizeCheckBox", .Parent = "IDialogsGroupBox",
     .Text = opt(15515), .Hint = opt(15516), .Option = tick(&TProgrammOptions::IGetFileInfoSize)},
    {.Page = 14, .Kind = GroupBox, .Name = "PodtverGroupBox", .Text = opt(15351), .Rule = Padded},
    {.Page = 14, .Kind = CheckBox, .Name = "IAskWhenDeleteCheckBox", .Parent = "PodtverGroupBox",
     .Text = opt(15409), .Option = tick(&TProgrammOptions::IAskWhenDelete)},
    {.Page = 14, .Kind = CheckBox, .Name = "IAskWhenForceFolderCheckBox", .Parent = "PodtverGroupBox",
     .Text = opt(15410), .Option = tick(&TProgrammOptions::IAskWhenForceFolder)},
    {.Page = 14, .Kind = CheckBox, .Name = "IAskWhenStopUnsupportedResumeFilesCheckBox",
     .Parent = "PodtverGroupBox", .Text = opt(15418),
     .Option = tick(&TProgrammOptions::IAskWhenStopUnsupportedResumeFiles)},
    {.Page = 14, .Kind = CheckBox, .Name = "IUseByteSizesCheckBox", .Text = opt(15416),
     .Option = tick(&TProgrammOptions::IUseByteSizes)},

    // 15: events
    {.Page = 15, .Kind = GroupBox, .Name = "IEventsGroupBox", .Text = opt(15405), .Rule = Padded},
    {.Page = 15, .Kind = CheckBox, .Name = "IAddItemToBeginCheckBox", .Parent = "IEventsGroupBox",
     .Text = opt(15406), .Option = tick(&TProgrammOptions::IAddItemToBegin)},
    {.Page = 15, .Kind = CheckBox, .Name = "ISortByDateWhenAppStartCheckBox", .Parent = "IEventsGroupBox",
     .Text = opt(15407), .Option = tick(&TProgrammOptions::ISortByDateWhenAppStart)},
    {.Page = 15, .Kind = CheckBox, .Name = "IUseUnreadReadMarkCheckBox", .Parent = "IEventsGroupBox",
     .Text = opt(15411), .OwnChange = true, .Option = tick(&TProgrammOptions::IUseUnreadReadMark)},
    {.Page = 15, .Kind = Label, .Name = "IReadTypeLabel", .Parent = "IEventsGroupBox", .Text = opt(15412)},
    {.Page = 15, .Kind = ComboBox, .Name = "IReadTypeComboBox", .Parent = "IEventsGroupBox", .Beside = true,
     .TextItems = readTypes, .Option = asIndexFromOne(&TProgrammOptions::IReadType)},
    {.Page = 15, .Kind = GroupBox, .Name = "BaloonTrayGroupBox", .Text = opt(15493), .Rule = Padded},
    {.Page = 15, .Kind = CheckBox, .Name = "BaloonTrayDownloadCompleteCheckBox",
     .Parent = "BaloonTrayGroupBox", .Text = opt(15494),
     .Option = tick(&TProgrammOptions::BaloonTrayDownloadComplete)},
    {.Page = 15, .Kind = CheckBox, .Name = "BaloonTrayDownloadErrorCheckBox", .Parent = "BaloonTrayGroupBox",
     .Text = opt(15495), .Option = tick(&TProgrammOptions::BaloonTrayDownloadError)},
    {.Page = 15, .Kind = CheckBox, .Name = "BaloonTrayAllDownloadCompleteCheckBox",
     .Parent = "BaloonTrayGroupBox", .Text = opt(15496),
     .Option = tick(&TProgrammOptions::BaloonTrayAllDownloadComplete)},
    {.Page = 15, .Kind = CheckBox, .Name = "BaloonTrayLastNewsCheckBox", .Parent = "BaloonTrayGroupBox",
     .Text = opt(15497), .Argument = PortalTitle, .Option = tick(&TProgrammOptions::BaloonTrayLastNews)},

    // 16: sounds
    {.Page = 16, .Kind = CheckBox, .Name = "SoundsCheckBox", .Text = opt(15421),
     .Option = tick(&TProgrammOptions::UseSounds)},
    {.Page = 16, .Kind = ListView, .Name = "SoundsListView", .TextItems = soundColumns, .OwnChange = true},
    {.Page = 16, .Kind = Action, .Name = "PlaySoundAction", .Text = opt(15440)},
    {.Page = 16, .Kind = ActionButton, .Name = "PlaySoundButton", .Action = "PlaySoundAction"},
    {.Page = 16, .Kind = Action, .Name = "BrowseSoundAction", .Text = opt(15441)},
    {.Page = 16, .Kind = ActionButton, .Name = "BrowseButton", .Beside = true, .Action = "BrowseSoundAction"},
    {.Page = 16, .Kind = Button, .Name = "SetDefaultSoundsButton", .Beside = true, .Text = opt(15442)},

    // 17: keys; a hot-key button's Tag is the id of its hot key
    {.Page = 17, .Kind = Label, .Name = "ForceStartLetterLabel", .Text = opt(15471)},
    {.Page = 17, .Kind = ComboBox, .Name = "ForceStartLetterComboBox", .Beside = true,
     .Items = "A|B|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z"},
    {.Page = 17, .Kind = Label, .Name = "OtherShortcutHelpLabel", .Text = opt(15472)},
    {.Page = 17, .Kind = GroupBox, .Name = "GlobalHotKeysGroupBox", .Text = opt(15479), .Rule = Padded},
    {.Page = 17, .Kind = Label, .Name = "OpenCloseHKLabel", .Parent = "GlobalHotKeysGroupBox"},
    {.Page = 17, .Kind = Button, .Name = "OpenCloseHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 1},
    {.Page = 17, .Kind = Label, .Name = "StartStopHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15473)},
    {.Page = 17, .Kind = Button, .Name = "StartStopHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 2},
    {.Page = 17, .Kind = Label, .Name = "MaxSpHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15474)},
    {.Page = 17, .Kind = Button, .Name = "MaxSpHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 3},
    {.Page = 17, .Kind = Label, .Name = "MedSpHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15475)},
    {.Page = 17, .Kind = Button, .Name = "MedSpHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 4},
    {.Page = 17, .Kind = Label, .Name = "LowSpHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15476)},
    {.Page = 17, .Kind = Button, .Name = "LowSpHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 5},
    {.Page = 17, .Kind = Label, .Name = "AutoSpHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15477)},
    {.Page = 17, .Kind = Button, .Name = "AutoSpHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 6},
    {.Page = 17, .Kind = Label, .Name = "ManSpHKLabel", .Parent = "GlobalHotKeysGroupBox", .Text = opt(15478)},
    {.Page = 17, .Kind = Button, .Name = "ManSpHKBitBtn", .Parent = "GlobalHotKeysGroupBox", .Beside = true,
     .Tag = 7},

    // 18: history, import and export
    {.Page = 18, .Kind = GroupBox, .Name = "HistoryGroupBox", .Text = opt(15480), .Rule = Padded},
    {.Page = 18, .Kind = CheckBox, .Name = "UseHistoryCheckBox", .Parent = "HistoryGroupBox",
     .Text = mainForm(12081), .Option = tick(&TProgrammOptions::UseHistory)},
    {.Page = 18, .Kind = CheckBox, .Name = "ShowHistoryByDateAddedCheckBox", .Parent = "HistoryGroupBox",
     .Text = opt(15481), .Option = tick(&TProgrammOptions::ShowHistoryByDateAdded)},
    {.Page = 18, .Kind = Label, .Name = "MaxNumberRecordsInHistoryLabel", .Parent = "HistoryGroupBox",
     .Text = opt(15482)},
    {.Page = 18, .Kind = ComboBox, .Name = "MaxNumberRecordsInHistoryComboBox", .Parent = "HistoryGroupBox",
     .Beside = true, .Items = "500|1000|2000|3000|5000|7000|10000|20000|30000|50000",
     .Option = byText(&TProgrammOptions::MaxNumberRecordsInHistory, 2000)},
    {.Page = 18, .Kind = Button, .Name = "ClearHistoryButton", .Parent = "HistoryGroupBox", .Text = opt(15483)},
    {.Page = 18, .Kind = GroupBox, .Name = "SearchHistoryGroupBox", .Text = opt(15506), .Rule = Padded},
    {.Page = 18, .Kind = Button, .Name = "ClearAllSearchHBitBtn", .Parent = "SearchHistoryGroupBox",
     .Text = opt(15507)},
    {.Page = 18, .Kind = Button, .Name = "ClearSelHBitBtn", .Parent = "SearchHistoryGroupBox", .Beside = true,
     .Text = opt(15508)},
    {.Page = 18, .Kind = GroupBox, .Name = "ImportExportGroupBox", .Text = opt(15000), .Rule = Padded},
    {.Page = 18, .Kind = Button, .Name = "ExportBitBtn", .Parent = "ImportExportGroupBox", .Text = menu(11031),
     .Hint = opt(15484)},
    {.Page = 18, .Kind = Button, .Name = "ImportBitBtn", .Parent = "ImportExportGroupBox", .Beside = true,
     .Text = menu(11034), .Hint = opt(15485)},
    {.Page = 18, .Kind = Button, .Name = "SetDefaultBitBtn", .Parent = "ImportExportGroupBox", .Beside = true,
     .Text = general(13087), .Hint = opt(15486)},

    // 19: site explorer
    {.Page = 19, .Kind = Label, .Name = "MaxNumberRestartAttemptFTPExpLabel", .Text = opt(15491)},
    {.Page = 19, .Kind = ComboBox, .Name = "MaxNumberRestartAttemptFTPExpComboBox", .Beside = true,
     .Items = "1|2|3|4|5|6|7|8|9|10|20|30|50|70|100|150|200|300|500|1000|5000|10000",
     .Option = byText(&TProgrammOptions::MaxNumberRestartAttemptFTPExp, 5)},
    {.Page = 19, .Kind = CheckBox, .Name = "UseFreeOnExitFTPExpCheckBox", .Text = opt(15492),
     .Option = tick(&TProgrammOptions::UseFreeOnExitFTPExp)},

    // 20: popular downloads
    {.Page = 20, .Kind = CheckBox, .Name = "DontSendCheckBox", .Text = opt(15505), .OwnChange = true,
     .Option = tick(&TProgrammOptions::dontSendLinks)},
    {.Page = 20, .Kind = GroupBox, .Name = "QKTopIgnoreListsGroupBox", .Text = opt(15501), .Rule = Padded},
    {.Page = 20, .Kind = Label, .Name = "IgnoreQKTopFixedLabel", .Parent = "QKTopIgnoreListsGroupBox",
     .Text = opt(15502)},
    {.Page = 20, .Kind = Memo, .Name = "IgnoreListQKTopFixedMemo", .Parent = "QKTopIgnoreListsGroupBox",
     .Design = DesignReadOnly, .OwnChange = true},
    {.Page = 20, .Kind = Label, .Name = "IgnoreQKTopLabel", .Parent = "QKTopIgnoreListsGroupBox",
     .Text = opt(15503)},
    {.Page = 20, .Kind = Memo, .Name = "IgnoreListQKTopMemo", .Parent = "QKTopIgnoreListsGroupBox",
     .Hint = opt(15504)},
    {.Page = 20, .Kind = CheckBox, .Name = "UseLastNewsCheckBox", .Text = opt(15530), .OwnChange = true,
     .Option = tick(&TProgrammOptions::UseLastNews)},
    {.Page = 20, .Kind = Label, .Name = "LastNewsPeriodLabel", .Text = opt(15531)},
    {.Page = 20, .Kind = ComboBox, .Name = "LastNewsPeriodComboBox", .Beside = true, .TextItems = newsPeriods},

    // 21: plug-ins
    {.Page = 21, .Kind = ListView, .Name = "PluginsListView", .TextItems = pluginColumns, .OwnChange = true},
    {.Page = 21, .Kind = GroupBox, .Name = "PluginInfoGroupBox"},
    {.Page = 21, .Kind = Memo, .Name = "PlugInInfoMemo", .Parent = "PluginInfoGroupBox", .Design = DesignReadOnly,
     .OwnChange = true},
    {.Page = 21, .Kind = Action, .Name = "PluginOptionsAction", .Text = menu(11046), .Rule = LeadingBlank},
    {.Page = 21, .Kind = ActionButton, .Name = "PluginOptionsBitBtn", .Action = "PluginOptionsAction"},
    {.Page = 21, .Kind = Action, .Name = "PluginHomePageAction", .Text = opt(15553)},
    {.Page = 21, .Kind = ActionButton, .Name = "PluginHomePageBitBtn", .Beside = true,
     .Action = "PluginHomePageAction"},
    {.Page = 21, .Kind = Action, .Name = "OpenPluginsFolderAction", .Text = opt(15560), .Hint = opt(15561)},
    {.Page = 21, .Kind = ActionButton, .Name = "PluginsFolderBitBtn", .Beside = true,
     .Action = "OpenPluginsFolderAction"},
};
// clang-format on

} // namespace

// Gives out the table as a view, without copying it. Callers look for an entry by its Name and
// take the first match, so a second entry with the same name would not be found. A binding alone
// does not save a control: the apply lists the names it stores, so a new option needs an entry
// here and its name in one of those steps. Entries without an Option, such as IShowSplashCheckBox,
// are handled by code that knows them by name.
std::span<const TOptionControl> OptionControls()
{
    // The array converts to a span that carries its length, so a new entry needs no count
    // adjusted. The array has static storage, which keeps the span and pointers into it valid
    // until the program ends.
    return controls;
}

// Turns a stored period into the row of LastNewsPeriodComboBox, with a default row for a period
// that NewsPeriods does not hold. applyStatistics asks the same question again to see whether the
// user chose something. Say the stored period is not listed: the box shows row 4, and if it is
// still on row 4 at the apply, the stored value stays. If the user picked row 2, NewsPeriods[2]
// replaces it.
int NewsPeriodItem(qint32 hours)
{
    // Counted from zero, so this is the fifth caption of newsPeriods, the one with id 15536. It
    // must remain a valid row of both arrays; if rows are inserted before it, the number has to
    // move along to keep pointing at the same period.
    constexpr int defaultItem = 4;
    // Looks for an exact match; a period between two listed ones is not rounded to the nearer but
    // ends up at the default row. The search takes the first match, so a value listed twice would
    // give the earlier row.
    const auto period = std::ranges::find(NewsPeriods, hours);
    // The distance from the beginning is the row: 0 for the first period, 7 for the last of eight.
    // The end test has to come first, because the distance of the end itself would be a row the
    // box does not have. The cast brings the iterator difference to the int that combo boxes use.
    return period == NewsPeriods.end() ? defaultItem : int(period - NewsPeriods.begin());
}

// Gives the items that need no translation, as separate strings. An entry without Items gets an
// empty list, not a list with one empty string, so a caller can add the result to a box without a
// test. The three fixed names of FTPoverSSLComboBox come out as three items; its translated one
// stands in TextItems and is not part of the answer, because it has to be looked up in the
// language first.
QStringList FixedItems(const TOptionControl &control)
{
    // The bar separates items, so it cannot occur within one. Empty parts are kept, and a bar at
    // the end would add a blank choice. Lists written as several joined literals need the bar at
    // the seam: without the one after 16800, DialUpMinSpeedComboBox would offer 1680014400 as a
    // single speed. The text is read as Latin-1, so names with other characters belong in
    // TextItems.
    return control.Items ? QString::fromLatin1(control.Items).split(u'|') : QStringList();
}
