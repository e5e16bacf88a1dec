/*
 * Serves messages that reach the main window from browsers, from a second start and from the
 * program itself, and opens the windows they ask for. DispatchHandOverFrame answers an Alt+click
 * at once; for other frames it puts the values into handOverValues and calls DefaultHandler, which
 * picks a handler by message name. The handlers take their values from that shared store, so it
 * must be filled first. An address leads to OpenAddDownloadWindow, the name of a file or list to
 * handOverFileOrList. The remaining methods run the settings window, the integration switch and
 * the showing of categories and downloads.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include "dialogs/AddGroupF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/OptionsF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"
#include "integration/BrowserExtensions.h"
#include "integration/BrowserHandOver.h"
#include "integration/PluginManager.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/DesktopActions.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/Scheduler.h"
#include "widgets/SpeedHistory.h"
#include "platform/ExtensionValues.h"
#include "platform/HandOverServer.h"
#include "mainwindow/UpdateCheck.h"
#include "widgets/UrlOptionTags.h"
#include "mainwindow/UserActivity.h"
#include "services/IntegrationServices.h"

namespace {

// The answer that makes a waiting browser open a cancelled link itself.
constexpr int OpenInBrowserAnswer = 302;
// The result of a cancelled add window; HandleHandOver looks for it only when that window was
// modal.
constexpr int CancelResult = 2;
// Staggers add windows by slot: slot 0 is offset by 30 pixels, slot 2 by 90.
constexpr int AddWindowStepPixels = 30;
constexpr int BrowsingHoldTicks = 7;
// The notice about switching the integration off comes back after this many switch-offs.
constexpr int IntegrationNoticeEvery = 20;

// Slot 0 has the bare name and other slots add their number: 0 gives AddingURLOptions, 3 gives
// AddingURLOptions3.
QString optionsValueName(int optionsSlot)
{
    return QStringLiteral("AddingURLOptions") + (optionsSlot == 0 ? QString() : QString::number(optionsSlot));
}

bool isAltClickFrame(const THandOverFrame &frame)
{
    return frame.Message == AddUrlMessageName && frame.Value(BrowserClickValueName) == AltClickText;
}

// The browser waits on an Alt+clicked link, so the answer goes out before an add window opens; the link is
// then served from the event loop as any other.
int answerAltClick(TMainForm &form, THandOverFrame frame)
{
    if (!form.AcceptHandOver || !form.ProgrammOptions->UseAltCtrlKeys) {
        qInfo("Hand-over: an Alt+clicked link was left to the browser");
        return AltClickRefusedReply;
    }
    // Without its click mark the queued frame passes as an ordinary link. With the mark it would
    // be taken for an Alt+click again and be queued without end.
    frame.Values.removeIf([](const auto &value) { return value.first == BrowserClickValueName; });
    // This function's return value is already the reply, so the second pass must not want another.
    frame.ReplyWanted = false;
    // The lambda holds a copy of the frame, since the local one is gone when the event loop gets
    // to it. With the form as context, the call is dropped if the form is destroyed first.
    QMetaObject::invokeMethod(
        &form, [&form, frame] { form.DispatchHandOverFrame(frame); }, Qt::QueuedConnection);
    return AltClickTakenReply;
}

} // namespace

int TMainForm::DispatchHandOverFrame(const THandOverFrame &frame)
{
    if (isAltClickFrame(frame))
        return answerAltClick(*this, frame);
    // The handlers read handOverValues and not the frame, so this comes before DefaultHandler. An
    // Alt+click has returned above and leaves the stored values as they were.
    handOverValues.Replace(frame.Values);
    TakeBrowserValues(handOverValues);
    return DefaultHandler(frame);
}

// With AcceptHandOver off, add-address and show-on-top messages match no branch and give 0, while
// the other messages are still served.
int TMainForm::DefaultHandler(const THandOverFrame &frame)
{
    const QString &message = frame.Message;
    if (AcceptHandOver && message == AddUrlMessageName) {
        const bool done = HandleHandOver(int(frame.LParam), frame.Origin);
        // With the option on and WParam 0, a cancelled link gives 302; with WParam 1 the same
        // cancel gives 0.
        return ProgrammOptions->OpenCanceledURLsInBrowser && frame.WParam == 0 && !done ? OpenInBrowserAnswer : 0;
    }
    if (AcceptHandOver && message == ShowOnTopMessageName)
        showOnTop(frame.Origin);
    else if (message == AddUrlsMessageName)
        AddingURLsActionExecute();
    else if (message == NotifyMessageName)
        serveNotify(frame);
    else if (message == ConnectMessageName && AppContext().Integration)
        AppContext().Integration->BroadcastEvent(QStringLiteral("qk_connect"), QString());
    else if (message == ConversionCompleteMessageName && frame.WParam > 0)
        Converter->TakeReport(qint32(frame.WParam));
    return 0;
}

// Only the running instance can bring itself forward, so a second start's wish is granted here.
void TMainForm::showOnTop(const QString &origin)
{
    if (!mainWindowShown)
        ShowMinimizeActionExecute(TShowMinimizeCaller::Program);
    // Only a start from the command line pulls the window to the front; other origins just have it
    // shown.
    if (origin == CommandLineOrigin)
        ForceForegroundWindow(this);
}

// WParam picks the command and, for some of them, LParam carries an argument. Unknown numbers do
// nothing.
void TMainForm::serveNotify(const THandOverFrame &frame)
{
    switch (frame.WParam) {
    case 1:
        if (ProgrammOptions->SmartPrograms.contains(QLatin1String("iexplore.exe"))) {
            UserActivity->Hold(BrowsingHoldTicks);
        }
        break;
    case 100:
        // The order matters: the switches are written to the settings, loaded from there into the
        // options, and only then is the change announced, so listeners find the new values.
        if (frame.LParam == 0) {
            WriteOptionSwitchValues(frame.Values);
            ProgrammOptions->Load();
            NotifyOptionsChanged();
        }
        break;
    case 200:
        if (frame.LParam > 0)
            SendSpeedHistory(frame.Connection);
        break;
    case 300:
        // 1 starts all downloads; any other LParam stops them.
        if (frame.LParam == 1)
            ListCommands->StartAllActionExecute();
        else
            ListCommands->StopAllActionExecute();
        break;
    case 310:
        FastUpdateActionExecute();
        break;
    case 320:
        DesktopActions->TemporaryStopCommand();
        break;
    case 330:
        DesktopActions->NextSpeedModeCommand();
        break;
    case 400:
        // Switched off before the exit begins, so links that arrive while the program is closing
        // are no longer taken.
        AcceptHandOver = false;
        ExitActionExecute();
        break;
    case 500:
        playHandedOverFile();
        break;
    case 600:
        AddGroupActionExecute();
        break;
    case 700:
        ShowCategoryInWindow(qint32(frame.LParam));
        ForceForegroundWindow(this);
        break;
    default:
        break;
    }
}

// Only sound and video go to their player: a program, script or desktop entry is never started.
void TMainForm::playHandedOverFile()
{
    const QString fileName = handOverValues.Take(QStringLiteral("FLVForPlay"));
    if (fileName.isEmpty())
        return;
    if (IsAudioOrVideoFile(fileName))
        OpenWithApplication(fileName, QString());
    else
        qInfo("Hand-over: a file to play was not opened: it is no sound or video file");
}

// Returns false only when a modal add window was cancelled. Empty, refused and dropped addresses
// count as done, so DefaultHandler does not send them back to the browser.
bool TMainForm::HandleHandOver(int optionsSlot, const QString &origin)
{
    QString url = handOverValues.Take(QStringLiteral("AddingURL"));
    if (url.isEmpty())
        return true;
    const QString referer = handOverValues.Take(QStringLiteral("AddingREF"));
    // The converted form serves the parsing only; the address itself is passed on unchanged.
    const TURL parsed(FTPSFormAsFTP(url));
    // Only the external downloader fetches magnet links.
    if (NamesForeignScheme(url) || (parsed.Protocol == QLatin1String("magnet") && !ExtDownloaderActive)) {
        qInfo("Hand-over: an address of a scheme that is not downloaded was refused");
        ShowMessageBox({.Icon = MessageBoxWarning,
                        .Caption = MainText(14110),
                        .Text = MainText(14111),
                        .CountdownSeconds = 30});
        return true;
    }
    // The text "-addurl" stands for an add window without a given address. It is cleared so that
    // OpenAddDownloadWindow turns to the option tags of the slot.
    if (parsed.Valid || parsed.IsTorrentFile || url == QLatin1String("-addurl")) {
        if (url == QLatin1String("-addurl"))
            url.clear();
        // Only a modal window can report a cancel in time for the reply. Links the program hands
        // to itself have nobody waiting, so they open modeless even with the option on.
        const bool modal = ProgrammOptions->OpenCanceledURLsInBrowser && !InternalAddPending;
        const int result = OpenAddDownloadWindow(nullptr, url, referer, QString(), !modal, 0, QString(), QString(),
                                                 QString(), QString(), QString(), QString(), optionsSlot);
        InternalAddPending = false;
        return !modal || result != CancelResult;
    }
    // Text that is no URL may name a local file or list, and that is accepted only from the
    // command line or the program itself.
    if (origin != CommandLineOrigin && origin != ProgramOrigin) {
        qInfo("Hand-over: an address that is no URL was dropped (from %s)", qPrintable(origin.left(20)));
        return true;
    }
    handOverFileOrList(url, referer);
    return true;
}

// Sends an address of the program's own down the same path as one from outside. The mark has to be
// set before the dispatch, because HandleHandOver reads it when it chooses between a modal and a
// modeless window.
void TMainForm::HandOverOwnURL(const QString &url, const QString &options)
{
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.Origin = ProgramOrigin;
    frame.Values = {{QStringLiteral("AddingURL"), url}};
    if (!options.isEmpty())
        frame.Values.append({QStringLiteral("AddingURLOptions"), options});
    InternalAddPending = true;
    DispatchHandOverFrame(frame);
    // A refused hand-over leaves the mark, and the next one from outside would lose its modal window.
    InternalAddPending = false;
}

void TMainForm::handOverFileOrList(const QString &name, QString referer)
{
    if (IsPartialFileArgument(name)) {
        ResumeOrAddPartialFile(name);
        return;
    }
    // The second command-line entry stands in for a missing referer; value(1) gives an empty
    // string when there is none.
    if (referer.isEmpty())
        referer = AppContext().CommandLine.value(1);
    // The prefix is four characters with its blank, so "ALL list.txt" imports list.txt. The test
    // is case-sensitive, and other names go to OpenListOrUrlFile.
    if (name.startsWith(QLatin1String("ALL ")))
        importUrlListFile(name.mid(4), referer);
    else
        OpenListOrUrlFile(name, referer, false);
}

// The leading :: reaches the free function; without it the name would find this member, which
// takes no third argument.
void TMainForm::ParseUrlOptions(const QString &tags, TUrlOptions &options)
{
    ::ParseUrlOptions(tags, options, ProgrammOptions->ucwdt);
}

// Opens an add window in a free slot and returns the result of its Execute. It returns 0 when the
// address is already being added or no slot is free, which HandleHandOver counts as done and not
// as cancelled. The unnamed integer is ignored.
int TMainForm::OpenAddDownloadWindow(TDownloadFileData *download, const QString &url, const QString &referer,
                                     const QString &fileName, bool modeless, int, const QString &comment,
                                     const QString &saveFolder, const QString &partialFile, const QString &user,
                                     const QString &password, const QString &runParams, int optionsSlot)
{
    // Comes before the checks below, so that windows already closed neither hold a slot nor make
    // an address look as if it were still being added.
    addWindows.FreeClosed();
    QString tags;
    QString effectiveURL = url;
    // Tags are read only when no address was passed. The address found in them serves the
    // duplicate check alone: request.URL stays empty and the window works from the tags.
    if (url.isEmpty()) {
        tags = handOverValues.Take(optionsValueName(optionsSlot));
        effectiveURL = GetTagValue(tags, QStringLiteral("url"));
    }
    if (!effectiveURL.isEmpty() && addWindows.IsAdding(effectiveURL))
        return 0;
    const int slot = addWindows.FreeSlot();
    if (slot < 0)
        return 0;
    std::unique_ptr<IAddDownloadWindow> window =
        parts.NewAddWindow ? parts.NewAddWindow(*this) : NewFileInfoSlotWindow(*this);
    window->SetWindowName(
        QStringLiteral("FileInfoForm_%1_%2").arg(slot).arg(QRandomGenerator::global()->bounded(10000)));
    window->SetOptionsText(tags);
    // The window now belongs to addWindows and the local pointer is empty, so its name and option
    // text are set before this and it is reached by slot afterwards.
    addWindows.Put(slot, std::move(window));

    TAddRequest request;
    // Only a call with neither an address nor tags leaves this false.
    request.SilentAdd = !url.isEmpty() || !tags.isEmpty();
    request.DownloadData = download;
    request.URL = url;
    request.Referer = referer;
    request.FileName = fileName;
    request.Modeless = modeless;
    request.OffsetPx = (slot + 1) * AddWindowStepPixels;
    request.Comment = comment;
    request.SaveFolder = saveFolder;
    request.LastOfBatch = true;
    request.PartialFile = partialFile;
    request.UsePostData = true;
    request.User = user;
    request.Password = password;
    request.RunParams = runParams;
    const int result = addWindows.Execute(slot, request);
    // Looked up anew, because the slot may be empty once Execute has returned.
    if (IAddDownloadWindow *shown = addWindows.Window(slot);
        ProgrammOptions->IShowAddDialog && shown && shown->IsShown())
        shown->Focus();
    return result;
}

void TMainForm::BrwIntActionUpdate()
{
    const bool on = ProgrammOptions->IEInt;
    BrwIntAction->setChecked(on);
    BrwIntAction->setProperty("ImageIndex", on ? 24 : 23);
    BrwIntAction->setText(KeptTexts[on ? 11283 : 11018]);
}

// Making the program a browser's download handler and its plug-in keys have nothing to do here.
void TMainForm::BrwIntActionExecute()
{
    ProgrammOptions->IEInt = !ProgrammOptions->IEInt;
    ProgrammOptions->Save();
    BrwIntActionUpdate();
    // The notice is about switching off, and is left out while the advanced integration is still
    // on.
    if (ProgrammOptions->IEInt || ProgrammOptions->AdvancedIEInt)
        return;
    const QString name = QStringLiteral("IntegrDisableCtrlInfo");
    const qint32 count = parseInt32Strict(Settings->ReadSetting(name)).value_or(0);
    // A missing or unreadable count is 0, so the first switch-off shows the notice and stores 1.
    // The next nineteen only raise the count to 20, and the twenty-first shows it again.
    if (count % IntegrationNoticeEvery != 0) {
        Settings->WriteSetting(name, QString::number(count + 1));
        return;
    }
    Settings->WriteSetting(name, QStringLiteral("1"));
    TMessageBox box;
    box.Icon = MessageBoxInformation;
    box.Caption = MainText(13051);
    box.Text = MainText(14294).replace(QLatin1String("%1"), AppContext().ApplicationTitle);
    box.CountdownSeconds = 30;
    ShowMessageBox(box);
}

void TMainForm::ShowOptionsDialog(int page)
{
    // An earlier window is freed before the owner is chosen; otherwise it could be the active
    // window and be picked as owner just before it is destroyed.
    OptionsWindow.reset();
    QWidget *owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    OptionsWindow = parts.NewOptionsWindow ? parts.NewOptionsWindow(*this, owner)
                                           : std::make_unique<TOptionsForm>(*this, *this, owner);
    {
        // Freed on every way out, a throw included.
        const auto release = qScopeGuard([this] { OptionsWindow.reset(); });
        OptionsWindow->Execute(*ProgrammOptions, page);
    }
    if (Scheduler)
        Scheduler->FindSchedulerPlugin(false);
    bool isNumber = false;
    // Read from the settings again once the dialog has closed. Empty text, "abc" and "0" switch
    // the stamp off; "1" switches it on.
    const int stamp = Settings->ReadSetting(QStringLiteral("VideoUseResolutionStamp")).toInt(&isNumber);
    ProgrammOptions->VideoUseResolutionStamp = isNumber && stamp != 0;
    ProgrammOptions->VideoStampFormat = Settings->ReadSetting(QStringLiteral("VideoStampFormat"));
}

void TMainForm::ShowEnabledPluginOptions(const QString &fileName)
{
    if (PluginManager && PluginManager->IsPluginEnabled(fileName))
        PluginManager->ShowPluginOptions(fileName, ProgrammOptions->Language);
}

void TMainForm::SendSpeedHistory(quint64 connection)
{
    THandOverServer *server = AppContext().HandOverServer.get();
    if (!SpeedIndicator || !server)
        return;
    // The frames are all built from one tick count and go to the connection that asked.
    for (const THandOverFrame &frame : SpeedHistoryFrames(*SpeedIndicator, CoreState().TickCount))
        server->Send(connection, frame);
}

QString TMainForm::UpdateCheckCaption() const
{
    return WithoutMnemonic(
        FormatTemplate(LanguageText(TLanguageSection::MainMenu, 11064), AppContext().ApplicationTitle));
}

void TMainForm::FastUpdateActionExecute()
{
    UpdateCheck->FastUpdateActionExecute();
}

void TMainForm::ShowCategoryInWindow(qint32 id)
{
    // The tree is rebuilt only for a category other than the shown one, and before a hidden window
    // appears.
    if (id != CategoryView->ShowingCategoryID())
        CategoryView->RebuildCategoryTree(id);
    if (!mainWindowShown)
        ShowMinimizeActionExecute(TShowMinimizeCaller::Program);
}

void TMainForm::AddGroupActionExecute()
{
    // Set before the window runs and kept on OK, so that it still holds while the caught list is
    // handled.
    CatchListContext = FilterContextGroup;
    const int result = parts.RunAddGroupWindow ? parts.RunAddGroupWindow(*this) : TAddGroupForm(*this, this).Execute();
    if (result == MessageBoxOK)
        DefaultHandler(CatchListFrame());
    else
        // A later list from elsewhere is no group.
        CatchListContext = 0;
}

// The mark makes this a one-time change: a user who turns the balloon off later is not overruled
// at the next call.
void TMainForm::EnableCompleteBalloonOnce()
{
    const QString onceMark = QStringLiteral("AlreadyCheckedBTrayDComplete");
    if (!Settings->ReadSetting(onceMark).isEmpty())
        return;
    ProgrammOptions->BaloonTrayDownloadComplete = true;
    Settings->WriteSetting(onceMark, QStringLiteral("1"));
}

bool TMainForm::OpenBrowserExtensionPage(const QString &browser, bool onlyOnce)
{
    return ::OpenBrowserExtensionPage(browser, onlyOnce);
}

bool TMainForm::OfferOtherBrowserExtensions(QString &names)
{
    return ::OfferOtherBrowserExtensions(names);
}

void TMainForm::RevealDownload(qint32 id)
{
    if (!MainWindowShown())
        ShowMinimizeActionExecute(TShowMinimizeCaller::Program);
    const TDownloadFileData *download = DownloadList && id > 0 ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    // A web or history view shows no download rows, and the shown category may not hold this one.
    const auto shownRow = [&] { return ShowingCategoryID() < TReservedNodeID::PortalRoot ? download->RowIndex : -1; };
    // The lambda reads both the view and the row index afresh, so the second call sees the effect
    // of the switch to the default category. A download that still has no row is left unselected.
    if (shownRow() < 0)
        CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    const int row = shownRow();
    if (row < 0)
        return;
    SelectDownloadRow(row, false, true);
    activateWindow();
}
