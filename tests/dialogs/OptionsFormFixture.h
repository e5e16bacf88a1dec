/*
 * Sets up the settings window over fakes, so that a test can run it modally and then look at what
 * it changed. A test prepares the options and the host; execute builds a fresh window on them,
 * runs a callback inside its modal loop and returns once the window is closed. What the window
 * asks of the main window ends up in the host as fields or recorded calls. A hot-key window opened
 * from it blocks the callback in turn, so a timer-driven script answers that one. Texts must be
 * loaded before a window is built; the fixture's constructor does this for English.
 */
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/OptionsF.h"
#include "dialogs/SetHotKeyF.h"
#include "fakes/CallRecorder.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "dialogs/OptionsWindow.h"

// What a control shows: a box's tick, a list's selection, an edit's text.
inline QString shown(const TOptionsForm &form, const QString &name)
{
    // The name must exist: a null control would pass through all the casts below and be
    // dereferenced at the end.
    const QObject *control = form.findChild<QObject *>(name);
    // A fixed list without a selection gives "-", which keeps it apart from a selected empty item.
    // An editable box gives its text even at index -1, since typed text need not be in the list.
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentIndex() < 0 && !box->isEditable() ? QStringLiteral("-") : box->currentText();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *spin = qobject_cast<const QSpinBox *>(control))
        return QString::number(spin->value());
    // The time and date edits are sibling classes over QDateTimeEdit, so their order does not
    // matter. A plain QDateTimeEdit matches neither and would end up in the tick below.
    if (const auto *time = qobject_cast<const QTimeEdit *>(control))
        return time->time().toString(QStringLiteral("HH:mm"));
    if (const auto *date = qobject_cast<const QDateEdit *>(control))
        return date->date().toString(Qt::ISODate);
    // Reading the property covers check boxes, radio buttons, checkable group boxes and actions
    // alike. An object without it reads as "cleared".
    return control->property("checked").toBool() ? QStringLiteral("ticked") : QStringLiteral("cleared");
}

// Answers the window's questions from public fields that a test sets beforehand. Most commands are
// recorded by name with their arguments, while the setters for the last page, the history limit
// and the ignore list just overwrite a field. Questions leave no record, so call counts hold
// commands alone.
class FakeOptionsHost final : public IOptionsHost, public CallRecorder
{
public:
    int LastPage = 0;
    // Lives as long as the host, so what one window writes on closing is there for the next window
    // of the same test.
    TK4ZRegistry Store{QStringLiteral("Tarvelo"), false, QString()};
    // Not filled by useLanguage, which writes to the main form's texts. A test that needs texts
    // from this object loads it itself; HasLanguage set to false makes CurrentLanguage return
    // null.
    TLanguage Language;
    bool HasLanguage = true;
    QStringList PluginOptionsShown;
    bool NetworkWatching = false;
    bool DropBasket = false;
    QStringList FixedIgnored;
    QStringList Ignored;
    TPluginManager *LoadedPlugins = nullptr;
    // The dial-up object InitDialUp makes, and the one held; none by default.
    IRemoteAccess *RasOnInit = nullptr;
    IRemoteAccess *HeldRas = nullptr;

    int ShownLastOptionsPage() const override { return LastPage; }
    void SetShownLastOptionsPage(int page) override { LastPage = page; }
    TK4ZRegistry &SettingsStore() override { return Store; }
    const TLanguage *CurrentLanguage() const override { return HasLanguage ? &Language : nullptr; }
    void ShowEnabledPluginOptions(const QString &fileName) override { PluginOptionsShown.append(fileName); }
    QString UpdateCheckCaption() const override { return QStringLiteral("Check for updates now"); }
    void FastUpdateActionExecute() override { record(QStringLiteral("FastUpdateActionExecute")); }
    bool NetworkActivityAvailable() const override { return NetworkWatching; }
    bool DropBasketShown() const override { return DropBasket; }
    QStringList QKTopFixedIgnoreList() const override { return FixedIgnored; }
    QStringList QKTopIgnoreList() const override { return Ignored; }
    // The basket follows its command, as the main window's does.
    void DropIndicatorActionExecute() override
    {
        record(QStringLiteral("DropIndicatorActionExecute"));
        DropBasket = !DropBasket;
    }
    void ActivateTrayIcon() override { record(QStringLiteral("ActivateTrayIcon")); }
    void UpdateSystemMenuClose() override { record(QStringLiteral("UpdateSystemMenuClose")); }
    void ApplyHotKeyShortcuts() override { record(QStringLiteral("ApplyHotKeyShortcuts")); }
    void ShowSpeedTrackBar(bool show) override { record(QStringLiteral("ShowSpeedTrackBar"), show); }
    void RefreshHistoryTree() override { record(QStringLiteral("RefreshHistoryTree")); }
    void SetHistoryLimit(qint32 records) override { HistoryLimit = records; }
    qint32 HistoryLimit = -1; // none set
    void BuildPluginsMenu() override { record(QStringLiteral("BuildPluginsMenu")); }
    void EnableMainTimer() override { record(QStringLiteral("EnableMainTimer")); }
    void SetQKTopIgnoreList(const QStringList &hosts) override { Ignored = hosts; }
    TPluginManager *Plugins() override { return LoadedPlugins; }
    // The browsers whose extension pages open; the others fail to start.
    QStringList StartingBrowsers;
    bool OpenBrowserExtensionPage(const QString &browser, bool onlyOnce) override
    {
        // Recorded before the answer, so an attempt that fails to start the browser is counted
        // too.
        record(QStringLiteral("OpenBrowserExtensionPage"), browser, onlyOnce);
        return StartingBrowsers.contains(browser);
    }
    bool OfferOtherBrowserExtensions(QString &names) override
    {
        record(QStringLiteral("OfferOtherBrowserExtensions"));
        // The names follow the order of the loop, not of StartingBrowsers: with Brave and Opera
        // set, names becomes "Opera, Brave" and the result is true. With none of the four set,
        // names is emptied and the result is false.
        QStringList opened;
        for (const char *browser : {"Opera", "Yandex", "Vivaldi", "Brave"})
            if (StartingBrowsers.contains(QLatin1String(browser)))
                opened.append(QLatin1String(browser));
        names = opened.join(QStringLiteral(", "));
        return !opened.isEmpty();
    }
    void RemoveBrowserPluginKeys() override { record(QStringLiteral("RemoveBrowserPluginKeys")); }
    IRemoteAccess *Ras() override { return HeldRas; }
    // Holds the prepared object without owning it. With RasOnInit left null the call is recorded
    // but Ras() still returns null, as when no object could be made.
    void InitDialUp() override
    {
        record(QStringLiteral("InitDialUp"));
        HeldRas = RasOnInit;
    }
};

// What the user does in each hot-key window that opens, in turn; a window with no step left is cancelled.
class HotKeyWindowScript
{
public:
    // Has to exist before the click that opens a hot-key window. That click does not return while
    // the window is open, and the window's own event loop is what delivers the timer's ticks.
    explicit HotKeyWindowScript(QList<std::function<void(TSetHotKeyForm &)>> steps) : steps(std::move(steps))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    QStringList Titles;      // each window's label
    QList<QWidget *> Owners; // each window's owner

private:
    void act()
    {
        // On most ticks the active modal window is the settings window or none at all; the cast
        // then gives null and the tick does nothing.
        auto *window = qobject_cast<TSetHotKeyForm *>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Noted before the step runs, because the step is expected to close the window. A step
        // that left it open would have the next tick note the same window again and spend the
        // following step on it.
        Titles.append(window->HKLabel->text());
        Owners.append(window->parentWidget());
        // A window beyond the script is cancelled, since nothing else would close it and the test
        // would hang.
        if (steps.isEmpty())
            window->CancelSpeedButton->click();
        else
            steps.takeFirst()(*window);
    }

    QList<std::function<void(TSetHotKeyForm &)>> steps;
    QTimer timer;
};

// The settings window over a fake main window and host, with the English texts of its sections.
class OptionsFormFixture : public ::testing::Test
{
protected:
    // The main form and execute use the same options object, so a test can change options at any
    // point before it builds the window.
    OptionsFormFixture()
    {
        mainForm.ProgrammOptions = &options;
        useLanguage(QStringLiteral("English"));
    }

    // The texts of the window's sections from the shipped language file of that name.
    void useLanguage(const QString &name)
    {
        TLanguage language;
        // The path is built from the source folder set at compile time, so the tests do not depend
        // on the working directory.
        language.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/") + name + QStringLiteral(".lng"));
        struct Range
        {
            TLanguageSection section;
            int first;
            int last;
        };
        // Both ends of a range are included, so 14281 to 14282 copies two texts. Texts outside
        // these ranges do not reach the main form; a control that uses a new id needs its range
        // added here.
        const Range used[] = {
            {TLanguageSection::OptionsForm, 15000, 15600},  {TLanguageSection::GeneralMessages, 13011, 13100},
            {TLanguageSection::UserMessages, 14078, 14078}, {TLanguageSection::UserMessages, 14162, 14162},
            {TLanguageSection::UserMessages, 14281, 14282}, {TLanguageSection::GeneralMessages, 13001, 13001},
            {TLanguageSection::MainMenu, 11017, 11064},     {TLanguageSection::MainForm, 12011, 12081},
            {TLanguageSection::OtherForms, 30371, 30372},   {TLanguageSection::OtherForms, 30619, 30619},
            {TLanguageSection::OtherForms, 31311, 31312},   {TLanguageSection::UserMessages, 14138, 14139},
            {TLanguageSection::OptionsForm, 15900, 15912},
        };
        for (const Range &range : used) {
            // The key is section and id, so a second call replaces the texts of the first language
            // one for one.
            for (int id = range.first; id <= range.last; ++id)
                mainForm.LanguageTexts[{range.section, id}] = language.GetText(range.section, id);
        }
    }

    // Opens the window on startPage; user acts on it once it is shown modally, then it is cancelled
    // unless user closed it.
    void execute(int startPage, const std::function<void(TOptionsForm &)> &user)
    {
        // A new window for each call: what carries over from one call to the next is the state in
        // the options, the host and the other fakes.
        TOptionsForm form(mainForm, host, &owner);
        // Queued before Execute, which blocks until the window closes, so the callback runs from
        // the window's own event loop. Capturing by reference holds because Execute returns before
        // these locals go.
        QTimer::singleShot(0, &form, [&] {
            user(form);
            // The callback may already have closed the window with OK or Escape. If it has not,
            // this click is what lets Execute return.
            if (form.isVisible())
                form.CancelSpeedButton->click();
        });
        form.Execute(options, startPage);
    }

    // Members are built in this order and destroyed in reverse, so the folders and services
    // outlive the options, the host with its settings store and the owner.
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    FakeOptionsHost host;
    QWidget owner;
};
