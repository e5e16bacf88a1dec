// The browser integration page of the settings window: the Internet Explorer options, which the window
// applies, and the browser-extension boxes, which act at once whatever becomes of the window.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets/DialogRules.h"
#include "dialogs/OptionsF.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int BrowserNoticeSeconds = 30;

// A portable copy leaves the browsers of the computer it runs on alone; Edge keeps what the load gave it.
constexpr const char *notPortable[] = {"IEIntegrCheckBox",     "NMIntegrCheckBox",  "OtherIntegrCheckBox",
                                       "ChromeIntegrCheckBox", "MoreFirefoxBitBtn", "OtherBrowsersButton"};
// Shown and usable only with the Internet Explorer integration.
constexpr const char *explorerOptions[] = {"AdvancedIEIntCheckBox", "OpenCanceledURLsInBrowserCheckBox",
                                           "AutoStartLabel", "ResetToDefaultExtSpeedButton",
                                           "IgnoreURLwithLabel"};
// Kept apart from explorerOptions because these two get their state through SetInForceLook instead
// of setEnabled.
constexpr const char *explorerLists[] = {"DownloadExtensionsMemo", "IgnoreURLwithMemo"};

// Ticking one of two boxes that exclude each other unticks the other.
void excludeOther(const QCheckBox *ticked, QCheckBox *other)
{
    // Acts only on a tick, so both boxes may be off together. The other box's setChecked emits no
    // clicked signal, so its own click handler does not run in turn.
    if (ticked->isChecked())
        other->setChecked(false);
}

} // namespace

void TOptionsForm::connectIntegrationPage()
{
    // The clicked signal comes from the user alone, not from setChecked. Code that sets this box
    // itself has to call the handler with false to bring the page in line.
    connect(named<QCheckBox>("IEIntegrCheckBox"), &QCheckBox::clicked, this,
            [this] { IEIntegrCheckBoxClick(true); });
    const std::pair<const char *, void (TOptionsForm::*)()> clicks[] = {
        {"AdvancedIEIntCheckBox", &TOptionsForm::AdvancedIEIntCheckBoxClick},
        {"OpenCanceledURLsInBrowserCheckBox", &TOptionsForm::OpenCanceledURLsInBrowserCheckBoxClick},
        {"ResetToDefaultExtSpeedButton", &TOptionsForm::ResetToDefaultExtSpeedButtonClick},
        {"OtherBrowsersButton", &TOptionsForm::OtherBrowsersButtonClick},
        {"MoreFirefoxBitBtn", &TOptionsForm::MoreFirefoxBitBtnClick},
    };
    // The table mixes check boxes and push buttons, so the lookup uses their common base class,
    // which findChild matches for derived widgets too.
    for (const auto &[name, handler] : clicks)
        connect(named<QAbstractButton>(name), &QAbstractButton::clicked, this, handler);
    // The load sets these boxes too: they disarm themselves until it is done.
    const std::pair<const char *, void (TOptionsForm::*)()> browserBoxes[] = {
        {"NMIntegrCheckBox", &TOptionsForm::NMIntegrCheckBoxClick},
        {"ChromeIntegrCheckBox", &TOptionsForm::ChromeIntegrCheckBoxClick},
        {"EdgeIntegrCheckBox", &TOptionsForm::EdgeIntegrCheckBoxClick},
        {"OtherIntegrCheckBox", &TOptionsForm::OtherIntegrCheckBoxClick},
    };
    for (const auto &[name, handler] : browserBoxes)
        connect(named<QCheckBox>(name), &QCheckBox::toggled, this, handler);
    named<QPushButton>("OtherBrowsersButton")->setVisible(!MakerPages.BrowserIntegrationPage.isEmpty());
}

void TOptionsForm::IEIntegrCheckBoxClick(bool byUser)
{
    // Nothing further down enables these again, since the two Explorer lists share no name with
    // notPortable. A name added to both would be switched back on by the loop below.
    if (AppContext().PortableMode) {
        for (const char *name : notPortable)
            named<QWidget>(name)->setEnabled(false);
    }
    // The tick decides even when the box itself was just disabled: a portable copy with a ticked
    // box still shows the Explorer options.
    const bool explorer = named<QCheckBox>("IEIntegrCheckBox")->isChecked();
    for (const char *name : explorerOptions) {
        named<QWidget>(name)->setVisible(explorer);
        named<QWidget>(name)->setEnabled(explorer);
    }
    for (const char *name : explorerLists) {
        named<QWidget>(name)->setVisible(explorer);
        SetInForceLook(named<QWidget>(name), explorer);
    }
    named<QCheckBox>("ShowQKBarCheckBox")->hide();
    // A load needs only the layout above. Going on would remove the browser plug-in keys and offer
    // Apply although the user changed nothing.
    if (!byUser)
        return;
    // Happens at the click itself, for ticking and unticking alike, and not at the apply.
    host.RemoveBrowserPluginKeys();
    ApplyBtnStateChange();
}

void TOptionsForm::AdvancedIEIntCheckBoxClick()
{
    excludeOther(named<QCheckBox>("AdvancedIEIntCheckBox"),
                 named<QCheckBox>("OpenCanceledURLsInBrowserCheckBox"));
    ApplyBtnStateChange();
}

void TOptionsForm::OpenCanceledURLsInBrowserCheckBoxClick()
{
    excludeOther(named<QCheckBox>("OpenCanceledURLsInBrowserCheckBox"),
                 named<QCheckBox>("AdvancedIEIntCheckBox"));
    ApplyBtnStateChange();
}

void TOptionsForm::ResetToDefaultExtSpeedButtonClick()
{
    auto *extensions = named<QPlainTextEdit>("DownloadExtensionsMemo");
    // With the default text already in place there is nothing to apply, so the Apply button keeps
    // its state.
    if (extensions->toPlainText() == Options->DefaultExtensions)
        return;
    // Only the edit changes here; Options is read, not written.
    extensions->setPlainText(Options->DefaultExtensions);
    ApplyBtnStateChange();
}

void TOptionsForm::NMIntegrCheckBoxClick()
{
    browserBoxClick("NMIntegrCheckBox", QStringLiteral("Firefox"));
}

void TOptionsForm::ChromeIntegrCheckBoxClick()
{
    browserBoxClick("ChromeIntegrCheckBox", QStringLiteral("Chrome"));
}

void TOptionsForm::EdgeIntegrCheckBoxClick()
{
    browserBoxClick("EdgeIntegrCheckBox", QStringLiteral("Edge"));
}

void TOptionsForm::OtherIntegrCheckBoxClick()
{
    browserBoxClick("OtherIntegrCheckBox", QString());
}

// Shared by the four browser boxes, for ticking and unticking alike. Ticking the Chrome box calls
// OpenBrowserExtensionPage with "Chrome"; if that succeeds, the notice for installing names
// Chrome. Unticking it takes the same path but ends in the other notice, which names no browser.
void TOptionsForm::browserBoxClick(const char *boxName, const QString &browser)
{
    // One Tag on this box guards all four, so whoever clears it silences the other three as well.
    auto *armed = named<QCheckBox>("NMIntegrCheckBox");
    if (armed->property("Tag").toInt() != BrowserBoxesArmed)
        return;
    auto *box = named<QCheckBox>(boxName);
    // A copy that can be changed: the call for the other browsers receives it, and the notice then
    // shows what it holds afterwards.
    QString names = browser;
    const bool opened = browser.isEmpty() ? host.OfferOtherBrowserExtensions(names)
                                          : host.OpenBrowserExtensionPage(browser, false);
    if (opened) {
        showBrowserNotice(box->isChecked(), names);
        return;
    }
    // Unticking emits toggled, which enters this method again. With the Tag at 0 that inner call
    // returns at the guard; with 999 still there it would try to open the page a second time.
    armed->setProperty("Tag", 0);
    box->setChecked(false);
    // Must follow the untick. Left at 0, the Tag would make all four boxes ignore further clicks.
    armed->setProperty("Tag", BrowserBoxesArmed);
}

void TOptionsForm::showBrowserNotice(bool installing, const QString &browsers)
{
    // Without a main window only the notice is dropped; the box keeps its new state, because the
    // page did open.
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    // Only the installing text is a template that takes the browser names.
    const QString notice =
        installing ? FormatTemplate(mainForm.LanguageText(TLanguageSection::UserMessages, 14138), browsers)
                   : mainForm.LanguageText(TLanguageSection::UserMessages, 14139);
    window->ShowMessageBox({.Icon = MessageBoxInformation,
                            .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13051),
                            .Text = notice,
                            .CountdownSeconds = BrowserNoticeSeconds,
                            .Owner = this});
}

void TOptionsForm::OtherBrowsersButtonClick()
{
    ShellOpen(this, MakerPages.BrowserIntegrationPage, QString());
}

void TOptionsForm::MoreFirefoxBitBtnClick()
{
    // The added part starts with "&", so it continues a query that the page address must already
    // contain.
    ShellOpen(this, MakerPages.BrowserIntegrationPage + QStringLiteral("&lng=") + Options->Language,
              QString());
}
