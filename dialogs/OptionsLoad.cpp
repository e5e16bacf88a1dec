/*
 * Shows the stored options in the window. LoadOptions fills the choice lists first, lets
 * showOption set the controls that the table binds to an option, and then goes page by page
 * through what needs more than a rule, so a page's loader may overrule a bound value. Change
 * handlers called with false stand for the load and not for the user. One loader leaves a fact for
 * a later one in a control's Tag property, so their order matters. Setting controls raises change
 * signals, and Apply is therefore switched off at the very end.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "dialogs/OptionRules.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "platform/BrowserProfiles.h"
#include "services/MainWindowServices.h"

// The window shows the options: every control the table binds to an option by its rule, then what the
// pages show beyond the rules.

namespace {

struct TBrowserBox
{
    const char *Name;
    const char *Setting; // "1" while the browser's extension is on
    TBrowserFamily Family;
};

constexpr TBrowserBox browserBoxes[] = {
    {"ChromeIntegrCheckBox", "chromeInt", TBrowserFamily::Chrome},
    {"EdgeIntegrCheckBox", "edgeInt", TBrowserFamily::Edge},
    {"NMIntegrCheckBox", "firefoxInt", TBrowserFamily::Firefox},
    {"OtherIntegrCheckBox", "otherBrwInt", TBrowserFamily::Other},
};

// HangUpShCheckBox's tag on a system without dial-up.
constexpr int NoDialUp = 1;
// One text id for each sound row, in order: row 2 takes 15425 + 2 = 15427.
constexpr TTextIdRange SoundRowCaptions{15425, 15428};
constexpr int BrowsersNotFoundText = 15911;
// The history file is worth clearing only with records in it.
constexpr qint64 EmptyHistorySize = 200;

// std::get picks the member pointer by its type, so Value must be the type the table's field
// really has; another one throws. The reference points into options and lives no longer than they
// do.
template <typename Value> const Value &fieldOf(const TProgrammOptions &options, const TSettingField &field)
{
    return options.*std::get<Value TProgrammOptions::*>(field);
}

// An index outside the list selects nothing: with 5 items, 4 picks the last one, while 5 and -1
// both clear the choice.
void selectIndex(QComboBox *box, qint32 index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void showText(QObject *control, const QString &text)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->setPlainText(text);
    else if (auto *box = qobject_cast<QComboBox *>(control))
        box->setEditText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
}

// The row where number belongs among the list's numbers.
int numberRow(const QComboBox &box, qint32 number)
{
    for (int row = 0; row < box.count(); ++row) {
        // Expects the numbers in rising order: 30 among 10, 20 and 50 gets row 2, before the 50. A
        // text that is no number counts as equal to the number sought, and so is passed over.
        if (parseInt32Strict(box.itemText(row)).value_or(number) > number)
            return row;
    }
    return box.count();
}

// A number the list lacks (an edited or imported settings file, a 0) is shown whole as it is: typed into an
// editable box, an item of its own in a fixed list.
void showNumber(QComboBox &box, qint32 number)
{
    const QString text = QString::number(number);
    box.setCurrentIndex(box.findText(text));
    if (box.currentIndex() >= 0)
        return;
    if (box.isEditable()) {
        box.setEditText(text);
    } else {
        const int row = numberRow(box, number);
        box.insertItem(row, text);
        box.setCurrentIndex(row);
    }
    // Reached only for a number the list lacked. The minimum can only grow: 1234567 asks for 7
    // characters, and a box that already has room for more stays as it is.
    box.setMinimumContentsLength(std::max(box.minimumContentsLength(), int(text.size())));
}

// Each rule expects its own kind of control and of field, and the casts rely on the table pairing
// them. The box pointer is null for a control that is no combo box, and just the rules for indexes
// and listed numbers use it.
void showOption(QObject *control, const TOptionBinding &option, const TProgrammOptions &options)
{
    auto *box = qobject_cast<QComboBox *>(control);
    switch (option.Rule) {
    case TOptionRule::Tick:
        qobject_cast<QAbstractButton *>(control)->setChecked(fieldOf<bool>(options, option.Field));
        break;
    case TOptionRule::TickForOne:
        qobject_cast<QAbstractButton *>(control)->setChecked(OptionNumber(options, option.Field) == 1);
        break;
    case TOptionRule::Text:
    case TOptionRule::TrimmedText:
        showText(control, fieldOf<QString>(options, option.Field));
        break;
    case TOptionRule::Index:
        selectIndex(box, OptionNumber(options, option.Field));
        break;
    // The option counts from 1 and the rows from 0: 3 picks row 2, and 0 becomes -1, which selects
    // nothing.
    case TOptionRule::IndexFromOne:
        selectIndex(box, OptionNumber(options, option.Field) - 1);
        break;
    case TOptionRule::ByText:
    case TOptionRule::Clamped:
        showNumber(*box, OptionNumber(options, option.Field));
        break;
    case TOptionRule::Value: {
        // A stored number outside the box's range is shown as it is, not pulled into the range.
        auto *spin = qobject_cast<QSpinBox *>(control);
        // The range is widened first because setValue would clamp to it: a box for 1 to 100 with
        // 250 stored becomes 1 to 250. A value within the range leaves the limits alone.
        const qint32 value = OptionNumber(options, option.Field);
        spin->setRange(std::min(spin->minimum(), value), std::max(spin->maximum(), value));
        spin->setValue(value);
        break;
    }
    case TOptionRule::Time:
        qobject_cast<QTimeEdit *>(control)->setTime(
            fromDateTimeValue(fieldOf<TDateTime>(options, option.Field)).time());
        break;
    case TOptionRule::Date: {
        // A date changed by the user bars earlier dates; the stored one may lie in the past.
        const QSignalBlocker loading(control);
        qobject_cast<QDateEdit *>(control)->setDate(
            fromDateTimeValue(fieldOf<TDateTime>(options, option.Field)).date());
        break;
    }
    case TOptionRule::None:
        break;
    }
}

QStringList inputHistory(const QString &name)
{
    QStringList lines;
    LoadHistoryFile(AppContext().TempDir, name, lines, false);
    return lines;
}

} // namespace

void TOptionsForm::LoadOptions()
{
    // Comes first, because an index or text can be found only in a list that is filled, and
    // because the proxy switches may be turned off in Options before they are shown.
    fillOptionLists();
    loadBoundControls();
    loadGeneralPage();
    loadIntegrationPage();
    loadConnectionPages();
    loadDownloadsPage();
    loadCategoriesAndProxies();
    loadAutomationPages();
    loadSchedulerPage();
    loadInterfacePages();
    loadHttpPage();
    loadSoundsAndKeys();
    loadHistoryPage();
    loadMiscellaneousPage();
    loadLastPages();
    ShedulerWhenComboBoxChange(true); // the window's own change, undone below
    // The setters and handlers above may have enabled Apply, though the user has changed nothing
    // yet. A step that alters a control has to go above this line.
    ApplySpeedButton->setEnabled(false);
}

// The lists the options choose from; an editable box keeps the text it is given after them.
void TOptionsForm::fillOptionLists()
{
    TypeSpeedComboBox->clear();
    TypeSpeedComboBox->addItem(connectionTypePrompt());
    for (const TConnectionType &type : std::as_const(Options->ConnectionTypes))
        TypeSpeedComboBox->addItem(ShownConnectionTypeName(type.Name, [this](int id) { return text(id); }));
    SaveToComboBox->addItems(inputHistory(QStringLiteral("SaveToComboBox")));
    named<QComboBox>("AntivirusFileNameComboBox")
        ->addItems(inputHistory(QStringLiteral("AntivirusFileNameComboBox")));
    fillProxyBoxes();
}

// Without any proxy no proxy can be in use, whatever the options said.
void TOptionsForm::fillProxyBoxes()
{
    QStringList proxies;
    if (const TProxyList *list = AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr)
        list->FillDisplayList(proxies);
    // The three boxes get the same rows in the same order; loadCategoriesAndProxies later selects
    // in them by the proxy's index in the list.
    for (const char *name : {"HTTPProxyServerComboBox", "HTTPSProxyServerComboBox", "FTPProxyServerComboBox"})
        named<QComboBox>(name)->addItems(proxies);
    if (proxies.isEmpty()) {
        // Changes the options themselves and not just the view, before loadBoundControls reads
        // them.
        Options->UseHTTPProxy = false;
        Options->UseHTTPSProxy = false;
        Options->UseFTPProxy = false;
    }
}

void TOptionsForm::loadBoundControls()
{
    for (const TOptionControl &control : OptionControls()) {
        if (control.Option.Rule != TOptionRule::None)
            showOption(findChild<QObject *>(QLatin1String(control.Name)), control.Option, *Options);
    }
}

void TOptionsForm::loadGeneralPage()
{
    auto *startUp = named<QCheckBox>("StartUpCheckBox");
    // Overrules the tick that loadBoundControls may have set: in portable mode the box is both
    // cleared and greyed.
    if (AppContext().PortableMode) {
        startUp->setChecked(false);
        startUp->setEnabled(false);
    }
    named<QCheckBox>("ShowAVCCheckBox")->setChecked(host.DropBasketShown());
    ShowTrayIconCheckBoxClick(false);
}

// Neither the Internet Explorer add-on nor its toolbar exists here.
void TOptionsForm::loadIntegrationPage()
{
    auto *internetExplorer = named<QCheckBox>("IEIntegrCheckBox");
    internetExplorer->hide();
    internetExplorer->setChecked(false);
    named<QCheckBox>("AdvancedIEIntCheckBox")->setEnabled(Options->IEInt);
    named<QCheckBox>("OpenCanceledURLsInBrowserCheckBox")->setEnabled(Options->IEInt);
    bool anyBrowser = false;
    QStringList missing;
    for (const TBrowserBox &browser : browserBoxes) {
        auto *box = named<QCheckBox>(browser.Name);
        const bool installed = BrowserProfileExists(browser.Family);
        // Being usable and being ticked are separate: a browser whose profile is not found has its
        // box greyed, yet ticked if its setting is still "1".
        box->setEnabled(installed);
        box->setChecked(host.SettingsStore().ReadSetting(QLatin1String(browser.Setting)) == u"1");
        anyBrowser = anyBrowser || installed;
        // The names listed are the boxes' captions, so the language must have been applied before
        // the load.
        if (!installed)
            missing.append(box->text());
    }
    // A greyed box says nothing of itself: the label names the browsers not found.
    auto *notFound = named<QLabel>("BrowsersNotFoundLabel");
    notFound->setWordWrap(true);
    notFound->setText(FormatTemplate(text(BrowsersNotFoundText), missing.join(QStringLiteral(", "))));
    notFound->setVisible(!missing.isEmpty());
    // The browser host asks this of every Alt+clicked link that the program's extension hands over.
    named<QCheckBox>("UseAltCtrlCheckBox")->setEnabled(anyBrowser);
    named<QCheckBox>("OtherIntegrCheckBox")->setToolTip(QStringLiteral("Opera, Vivaldi, Brave, ..."));
    named<QCheckBox>("NMIntegrCheckBox")->setProperty("Tag", BrowserBoxesArmed);
    auto *toolbar = named<QCheckBox>("ShowQKBarCheckBox");
    toolbar->hide();
    toolbar->setEnabled(false);
    IEIntegrCheckBoxClick(false);
}

void TOptionsForm::loadConnectionPages()
{
    LastConnectionTypeIndex = TypeSpeedComboBox->currentIndex();
    const bool dialUp = IsRasAvailable();
    for (const char *name : {"UseDialUPCheckBox", "DontConnectIfOtherConnectionActiveCheckBox"}) {
        auto *box = named<QCheckBox>(name);
        box->setEnabled(dialUp);
        // Without dial-up the stored tick is not shown; with it the tick set earlier stays.
        box->setChecked(dialUp && box->isChecked());
    }
    // loadSchedulerPage reads this tag and clears the box when it says NoDialUp, so this loader
    // has to run before that one.
    named<QCheckBox>("HangUpShCheckBox")->setProperty("Tag", dialUp ? 0 : NoDialUp);
    // No speed stored shows none, rather than the list's first, which OK would then store.
    named<QComboBox>("DialUpMinSpeedComboBox")
        ->setEditText(Options->DialUpMinSpeed > 0 ? QString::number(Options->DialUpMinSpeed) : QString());
    CallbackCheckBoxClick(false);
    UseDialUPCheckBoxClick(false);
    TypeSpeedComboBoxChange(false);
}

void TOptionsForm::loadDownloadsPage()
{
    SelectSpeedMode(Options->SpeedMode, true);
    SaveToComboBoxChange(false);
}

void TOptionsForm::loadCategoriesAndProxies()
{
    // Stays false when there is no category list, and the reset button is then hidden.
    bool canReset = false;
    const TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    const bool clouds = categories && categories->GetCloudsEnabled(canReset);
    auto *cloudsBox = named<QCheckBox>("UseCloudsCheckBox");
    cloudsBox->setChecked(clouds);
    cloudsBox->setProperty("Tag", clouds ? 1 : 0);
    auto *resetClouds = named<QPushButton>("ResetCloudsBitBtn");
    resetClouds->setEnabled(canReset);
    resetClouds->setVisible(canReset);

    const TProxyList *proxies = AppContext().MainWindow ? AppContext().MainWindow->ProxyServers() : nullptr;
    const std::pair<const char *, qint32> chosen[] = {
        {"HTTPProxyServerComboBox", Options->HTTPProxyServerID},
        {"HTTPSProxyServerComboBox", Options->HTTPSProxyServerID},
        {"FTPProxyServerComboBox", Options->FTPProxyServerID}};
    // The options hold a proxy's ID and not its row, so the row is looked up here; without a proxy
    // list nothing is selected.
    for (const auto &[name, id] : chosen)
        named<QComboBox>(name)->setCurrentIndex(proxies ? int(proxies->IndexOfID(id)) : -1);
    RefreshProxyList();
    UseProxyLocalAddressBypassCheckBoxClick(false);
}

void TOptionsForm::loadAutomationPages()
{
    AntiVirusCheckBoxClick(false);
    UseFastUpdateCheckBoxClick();
}

void TOptionsForm::loadSchedulerPage()
{
    auto *days = named<QListWidget>("DayShRxCheckListBox");
    // Days count from 1 in the option: row 0 looks for "1" and row 6 for "7".
    for (int day = 0; day < days->count(); ++day)
        days->item(day)->setCheckState(
            Options->SheduleDays.contains(QString::number(day + 1)) ? Qt::Checked : Qt::Unchecked);
    auto *hangUp = named<QCheckBox>("HangUpShCheckBox");
    if (hangUp->property("Tag").toInt() == NoDialUp)
        hangUp->setChecked(false);
}

// The splash shows unless the setting is a number equal to 0.
void TOptionsForm::loadInterfacePages()
{
    IUseUnreadReadMarkCheckBoxClick(false);
    const QString splash = host.SettingsStore().ReadSetting(QStringLiteral("IShowSplash"));
    // A setting of "0" clears the tick and "5" sets it; "abc" is no number, so value_or takes 1
    // and sets it too.
    named<QCheckBox>("IShowSplashCheckBox")->setChecked(parseInt64Strict(splash).value_or(1) != 0);
}

// Without the system browser's item the items after it stand one slot earlier; its slot sends no agent,
// as the item before it does.
void TOptionsForm::loadHttpPage()
{
    named<QCheckBox>("UseHTTP1_1CheckBox")->setChecked(Options->HTTPVer == u"HTTP/1.1");
    selectIndex(UserAgentComboBox, UserAgentItem(Options->UserAgentIndex));
    // The last row is the user's own agent: the handler makes the box editable and shows the
    // stored text, and false keeps its timer from starting.
    if (UserAgentComboBox->currentIndex() == UserAgentComboBox->count() - 1)
        UserAgentComboBoxChange(false);
}

int TOptionsForm::UserAgentItem(qint32 slot) const
{
    // Relies on applyUserAgentTexts having run. With the system item in place the own agent's row
    // equals OwnUserAgentSlot, so the count is larger than that slot; with the item removed it is
    // not.
    const bool systemAgent = UserAgentComboBox->count() > OwnUserAgentSlot;
    if (slot == OwnUserAgentSlot)
        return UserAgentComboBox->count() - 1;
    if (slot == SystemUserAgentItem && !systemAgent)
        return NoUserAgentItem;
    return slot;
}

void TOptionsForm::loadSoundsAndKeys()
{
    auto *sounds = named<QTreeWidget>("SoundsListView");
    // The order is shared with SoundRowCaptions and UsePartSounds: row 1 is the completed file,
    // with text 15426 and UsePartSounds[1].
    const QString files[] = {Options->SndAddDownload, Options->SndFileCompleted, Options->SndAllDone,
                             Options->SndError};
    // Stops the build if a sound is added without its caption, or the reverse.
    static_assert(std::size(files) == size_t(SoundRowCaptions.Count()));
    for (int row = 0; row < int(std::size(files)); ++row) {
        auto *item = new QTreeWidgetItem(sounds, {text(SoundRowCaptions.First + row), files[row]});
        item->setCheckState(0, Options->UsePartSounds[row] ? Qt::Checked : Qt::Unchecked);
    }
    // The events' names are as long as the language makes them.
    sounds->resizeColumnToContents(0);
    auto *letters = named<QComboBox>("ForceStartLetterComboBox");
    letters->setCurrentIndex(letters->findText(QString(QChar(Options->ForceStartDownloadLetter))));
    ShowHotKeyTexts();
}

void TOptionsForm::loadHistoryPage()
{
    const QFileInfo history(AppContext().DataDir + QStringLiteral("history.xml"));
    // A missing file has size 0 and so leaves the button off; 200 bytes do so too, and 201 turn it
    // on.
    named<QPushButton>("ClearHistoryButton")->setEnabled(history.size() > EmptyHistorySize);
    UpdateInputHistoryButtons();
}

void TOptionsForm::loadMiscellaneousPage()
{
    UseDescriptIonFileCheckBoxClick(false);
    UseTXTDescriptionFileCheckBoxClick(false);
    UseZIPCheckBoxClick(false);
    UseGetImgSrcForTextHtmlFilesCheckBoxClick(false);
    for (const char *name : {"ExportBitBtn", "ImportBitBtn"})
        named<QPushButton>(name)->setEnabled(!AppContext().PortableMode);
}

// Each ignore list shows on one line.
void TOptionsForm::loadLastPages()
{
    named<QPlainTextEdit>("IgnoreListQKTopFixedMemo")
        ->setPlainText(host.QKTopFixedIgnoreList().join(u' ').trimmed());
    named<QPlainTextEdit>("IgnoreListQKTopMemo")->setPlainText(host.QKTopIgnoreList().join(u' ').trimmed());
    DontSendCheckBoxClick(false);
    UseLastNewsCheckBoxClick(false);
    SelectLastNewsPeriod();
    FillPluginsList();
}

void TOptionsForm::SelectLastNewsPeriod()
{
    named<QComboBox>("LastNewsPeriodComboBox")->setCurrentIndex(NewsPeriodItem(Options->LastNewsPeriod));
}

void TOptionsForm::UserAgentComboBoxChange(bool byUser)
{
    if (byUser)
        ApplyBtnStateChange();
    // Read before the index is cleared below; the own agent is the last row whether or not the
    // system item is there.
    const bool own = UserAgentComboBox->currentIndex() == UserAgentComboBox->count() - 1;
    // setEditText works only on an editable box, so this has to precede it; another choice turns
    // the box back into a fixed list.
    UserAgentComboBox->setEditable(own);
    if (!own)
        return;
    // With no row selected the field can hold the user's stored agent in place of the item's
    // caption.
    UserAgentComboBox->setCurrentIndex(-1);
    UserAgentComboBox->setEditText(Options->UserAgents[OwnUserAgentSlot]);
    if (byUser)
        UserAgentUpdateThreadedTimer->start();
}
