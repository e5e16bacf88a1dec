/*
 * Turns each request to notify the user into a filled THintNotice and shows it in a window from
 * the caller's factory. A download or news notice first stores a closure that repeats its own
 * call, so that ApplyLanguage can build it anew in other texts. Clicks that concern a download
 * look it up again by DownloadID instead of keeping a pointer, so they do nothing once it has left
 * the list. The window preparation is kept as a function as well, because the second window is
 * made later and needs the same one.
 */
#include "integration/MyBaloonHint.h"

#include <QAction>
#include <QPixmap>
#include <array>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "widgets/GuardedStep.h"
#include "services/MainWindowServices.h"
#include "widgets/ActionTexts.h"
#include "widgets/IMainForm.h"

namespace {

// popup stores the position used, and IsKind3Visible compares it with PlacementLower.
constexpr int PlacementTopRight = 1;
constexpr int PlacementLower = 3;
// The same icon index that BalloonIconIndexes gives an information balloon.
constexpr int CompletedIcon = 2;
constexpr int WideTextLength = 30;
constexpr int WideNoticeWidth = 300;
constexpr qint32 MyBaloonHintNewsNodeID = 70006;
constexpr int NoticeOptionsPage = 15;

// The caption texts of the download notices' kinds: error, warning, information, question.
constexpr std::array<int, 4> KindCaptionIDs = {13052, 13053, 13051, 13054};
// The same text as entry 2 of KindCaptionIDs, for the completed notice, which is given no kind.
constexpr int InformationCaptionID = 13051;
// The notice icons of the tray balloons' icon kinds: none, information, warning, error.
constexpr std::array<int, 4> BalloonIconIndexes = {-1, 2, 1, 0};
constexpr int SearchButtonID = 32301;
constexpr int HeaderHintID = 32302;
constexpr int NewsButtonID = 32304;
constexpr int CompletedTextID = 32305;
constexpr int SizeLabelID = 30012;
constexpr int CloseHintID = 32306;
constexpr int OptionsHintID = 11046;
constexpr int NewsCaptionID = 14320;

} // namespace

// The factory is called through this->newWindow because the parameter of that name has already
// been moved from. This relies on the member newWindow being declared before Form, since members
// are initialized in the order of declaration.
TMyBaloonHint::TMyBaloonHint(IMainForm &form, TWindowMaker newWindow)
    : WhatsNewPage(MakerPages.WhatsNewPage), form(form), newWindow(std::move(newWindow)), Form(this->newWindow())
{
}

TMyBaloonHint::~TMyBaloonHint() = default;

void TMyBaloonHint::Setup(const QString &backgroundFile, const QPixmap &icon, const TImageList *images)
{
    // The file name and icon are copied into the closure, but images stays a plain pointer, so the
    // list must live as long as setUp can run. The hint texts are fetched inside the closure, so
    // each run picks up the language then in use.
    setUp = [this, backgroundFile, icon, images](IHintWindow &window) {
        window.Setup(backgroundFile, icon, images, WithoutMnemonic(form.MainText(OptionsHintID)),
                     action(&TMyBaloonHint::OpenNoticeOptions), form.MainText(CloseHintID));
    };
    setUp(*Form);
}

void TMyBaloonHint::ApplyLanguage()
{
    // Before Setup there is no preparation to repeat, and a notice already shown keeps its texts.
    if (!setUp)
        return;
    setUp(*Form);
    if (besideForm)
        setUp(*besideForm);
    // The notice shown is shown again in the new texts; the copy outlives the call that replaces it.
    if (const std::function<void()> again = showAgain; again && Form->IsShown())
        again();
}

THintCallback TMyBaloonHint::action(void (TMyBaloonHint::*click)())
{
    // Adapts a click method to the window's callback type and drops the object argument, which the
    // click methods have no use for.
    return [this, click](QObject *) { (this->*click)(); };
}

TDownloadFileData *TMyBaloonHint::noticeDownload() const
{
    // The form may have no list, which counts as the download not being found.
    TDownloadFileList *list = form.DownloadFileList();
    return list ? list->FindByID(DownloadID) : nullptr;
}

// The download a new notice is about, which the clicks then act on; null while the notice's option is off
// or when the download is not in the list.
const TDownloadFileData *TMyBaloonHint::noticeFor(qint32 downloadID, bool optionOn)
{
    // Leaves before DownloadID is changed, so the clicks of a notice still on screen keep their
    // download.
    if (!optionOn)
        return nullptr;
    DownloadID = downloadID;
    return noticeDownload();
}

// What every notice about a download shows: the captions, its name as the header that reveals it, and
// the options button.
THintNotice TMyBaloonHint::downloadNotice(const TDownloadFileData &download, const QString &kindCaption)
{
    const QString title = AppContext().ApplicationTitle;
    return {.WindowCaption = title + QStringLiteral(" - ") + kindCaption,
            .Caption = title,
            .Header = download.GetFileName(),
            .HeaderHint = form.MainText(HeaderHintID),
            .HeaderClick = action(&TMyBaloonHint::RevealNoticeDownload),
            .Position = PlacementTopRight,
            .ShowOptionsButton = true};
}

void TMyBaloonHint::popup(const THintNotice &notice)
{
    // Remembered here because IsKind3Visible needs it later and the window is only asked whether
    // it is shown.
    placement = notice.Position;
    Form->Popup(notice);
}

void TMyBaloonHint::ShowDownloadNotice(qint32 downloadID, int kind, const QString &text, int, const QString &moreText,
                                       const QString &moreURL, int displayTimeMs, bool closeWithoutMouseMove)
{
    // Options that are not loaded count as the option being off, so nothing is shown.
    const TDownloadFileData *download =
        noticeFor(downloadID, form.LoadedOptions() && form.LoadedOptions()->BaloonTrayDownloadError);
    if (!download)
        return;
    // The arguments are captured by value: the references would dangle by the time a language
    // change runs this.
    showAgain = [=, this] {
        ShowDownloadNotice(downloadID, kind, text, 0, moreText, moreURL, displayTimeMs,
                           closeWithoutMouseMove);
    };
    Kind = kind;
    MoreURL = moreURL;
    // Guards the array access: kind 1 picks entry 13053, the warning caption, while kind 4 or -1
    // leaves the kind part of the window caption empty.
    const bool known = kind >= 0 && kind < int(KindCaptionIDs.size());
    THintNotice notice = downloadNotice(*download, known ? form.MainText(KindCaptionIDs[size_t(kind)]) : QString());
    notice.IconIndex = kind;
    notice.Text = text;
    // The portal is searched for the name the address gives; a name made up for an address that names no
    // file is not to be found there.
    if (download->AddressNamesFile()) {
        notice.ButtonCaption = form.MainText(SearchButtonID);
        notice.ButtonClick = action(&TMyBaloonHint::SearchNoticeFile);
    }
    notice.MoreCaption = moreText;
    notice.MoreClick = action(&TMyBaloonHint::OpenMoreLink);
    notice.DisplayTimeMs = displayTimeMs;
    notice.CloseWhenTimeIsUp = closeWithoutMouseMove;
    popup(notice);
}

void TMyBaloonHint::ShowCompletedNotice(qint32 downloadID, bool lower)
{
    const TDownloadFileData *download =
        noticeFor(downloadID, form.LoadedOptions() && form.LoadedOptions()->BaloonTrayDownloadComplete);
    if (!download)
        return;
    // Stored only after the early return, so a suppressed notice does not replace the one that can
    // be repeated.
    showAgain = [=, this] { ShowCompletedNotice(downloadID, lower); };
    guardedStep("Notice", "completed download", [&] {
        QString openCaption;
        QString openHint;
        form.GetOpenCaptions(download->GetFileName(), openCaption, openHint);
        THintNotice notice = downloadNotice(*download, form.MainText(InformationCaptionID));
        notice.IconIndex = CompletedIcon;
        // A label breaks its lines at LF only.
        notice.Text = form.MainText(CompletedTextID) + u'\n' + form.MainText(SizeLabelID) + u' ' +
                      AppContext().MainWindow->SizeToText(2, 1, download->Size);
        notice.ButtonCaption = openCaption;
        notice.ButtonClick = action(&TMyBaloonHint::OpenCompletedFile);
        // The command's caption is written for a menu, so its mnemonic mark is taken out before it
        // serves as link text.
        notice.MoreCaption =
            WithoutMnemonic(TActionTexts::ActionCaption(form.OpenFolderCommand())) + QStringLiteral("...");
        notice.MoreClick = action(&TMyBaloonHint::OpenCompletedFolder);
        if (lower)
            notice.Position = PlacementLower;
        // The options are not checked again: without them noticeFor got false and the method has
        // already returned.
        notice.DisplayTimeMs = form.LoadedOptions()->BaloonTrayDownloadCompleteShowTime;
        popup(notice);
    });
}

void TMyBaloonHint::ShowTextNotice(const QString &text, int seconds, bool closeWithoutMouseMove)
{
    // DownloadID and MoreURL stay as they are, since this notice's own clicks only lead to the
    // news node.
    showAgain = [=, this] { ShowTextNotice(text, seconds, closeWithoutMouseMove); };
    const QString caption = FormatTemplate(form.MainText(NewsCaptionID), PortalSite().PortalTitle);
    // A text of 31 characters or more gets the width 300; one of 30 leaves Width at 0. The time is
    // converted from seconds, so 5 becomes 5000 ms.
    popup({.WindowCaption = caption,
           .Caption = caption,
           .Text = text,
           .TextClick = action(&TMyBaloonHint::ShowNewsNode),
           .ButtonCaption = form.MainText(NewsButtonID),
           .ButtonClick = action(&TMyBaloonHint::ShowNewsNode),
           .Position = PlacementTopRight,
           .DisplayTimeMs = seconds * 1000,
           .Width = text.size() > WideTextLength ? WideNoticeWidth : 0,
           .BoldCaption = true,
           .CloseWhenTimeIsUp = closeWithoutMouseMove});
}

bool TMyBaloonHint::ShowBesideNotice(const QString &title, const QString &text, int iconKind, int seconds)
{
    // Setup prepared only the first window, so one made here has to be prepared before its first
    // use.
    if (!besideForm) {
        besideForm = newWindow();
        if (setUp)
            setUp(*besideForm);
    }
    // Kind 1 (information) gives icon 2 and kind 3 (error) gives icon 0; a kind outside 0 to 3
    // gets -1, as a balloon without an icon does.
    const bool known = iconKind >= 0 && iconKind < int(BalloonIconIndexes.size());
    // Kept so that WithdrawBesideNotice can tell this balloon from a later one. showAgain is not
    // set, so a language change does not repeat the balloon.
    besideText = text;
    besideForm->Popup({.IconIndex = known ? BalloonIconIndexes[size_t(iconKind)] : -1,
                       .WindowCaption = title + QStringLiteral(" - ") + text,
                       .Caption = title,
                       .Text = text,
                       .Position = PlacementTopRight,
                       .DisplayTimeMs = seconds * 1000});
    return true;
}

void TMyBaloonHint::WithdrawBesideNotice(const QString &text)
{
    // When a newer balloon has taken over the window, the texts differ and a late withdrawal of
    // the older one leaves it on screen.
    if (besideForm && besideForm->IsShown() && text == besideText)
        besideForm->Withdraw();
}

bool TMyBaloonHint::IsVisible() const
{
    return Form->IsShown();
}

bool TMyBaloonHint::IsKind3Visible() const
{
    // placement keeps its value after the window closes, so it counts only while the window is
    // shown.
    return IsVisible() && placement == PlacementLower;
}

void TMyBaloonHint::RevealNoticeDownload()
{
    // RevealDownload gets only the ID, so the lookup serves to skip downloads removed since the
    // notice came up.
    if (noticeDownload())
        form.RevealDownload(DownloadID);
}

void TMyBaloonHint::SearchNoticeFile()
{
    if (noticeDownload())
        form.SearchSameFile(DownloadID);
}

void TMyBaloonHint::OpenMoreLink()
{
    if (MoreURL.isEmpty()) {
        if (!WhatsNewPage.isEmpty())
            ShellOpen(nullptr, AppContext().MainWindow->AddLanguageParam(WhatsNewPage), QString());
    } else if (MoreURL.startsWith(QLatin1String("http://")) || MoreURL.startsWith(QLatin1String("https://"))) {
        ShellOpen(nullptr, MoreURL, QString());
    } else {
        form.ShowHelpTopic(MoreURL);
    }
}

void TMyBaloonHint::OpenCompletedFolder()
{
    if (TDownloadFileData *download = noticeDownload()) {
        download->MarkAsRead(1);
        download->OpenFolder();
    }
}

void TMyBaloonHint::OpenCompletedFile()
{
    if (TDownloadFileData *download = noticeDownload())
        download->OpenFile();
}

void TMyBaloonHint::ShowNewsNode()
{
    form.SelectCategoryNode(MyBaloonHintNewsNodeID);
}

void TMyBaloonHint::OpenNoticeOptions()
{
    form.ShowOptionsDialog(NoticeOptionsPage);
}
