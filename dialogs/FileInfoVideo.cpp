/*
 * Drives the video part of the download window: which quality, format and mode controls show, and
 * which category a video download gets. UpdateVideoControls is the centre; a click on the mode
 * label or on a format entry changes the state and then calls it to bring the controls into line.
 * UseYtdl holds the current mode, VideoTabChosen keeps a mode the user picked, and
 * MayTakeMusicCategory lets the switch to the music category happen once. Formats chosen in the
 * popup menu live in VideoFormats, and the text they put into InfoYTEdit tells the rest of the
 * code that a choice exists.
 */
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "dialogs/FileInfoF.h"
#include "dialogs/VideoChoices.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "integration/ExternalDownloads.h"
#include "widgets/IMainForm.h"
#include "widgets/QualityTable.h"
#include "services/IntegrationServices.h"

namespace {

constexpr qint32 fileInfoVideoMusicCategory = 23;
constexpr int mp3Quality = 5;
constexpr int mp3ConverterMode = 1;
constexpr int mergerMode = 2;
constexpr int formatGroups = 3;

// The video-hosting site's page forms that name one video, whose formats can be listed.
bool isWatchPageURL(const QString &url)
{
    // The last two forms are watch addresses carried percent-encoded inside another address:
    // %3fv%3d stands for ?v=.
    return url.contains(VideoHost.Domain + QStringLiteral("/watch")) ||
           url.contains(VideoHost.Domain + QStringLiteral("/shorts/")) ||
           url.contains(VideoHost.ShortLinkDomain) || url.contains(QLatin1String("=/watch%3fv%3d")) ||
           url.contains(QLatin1String("/watch_videos%3fvideo_ids"));
}

// Qualities that come as separate video and audio streams, which only ffmpeg joins.
bool needsMerging(int code)
{
    // These are values from the quality box's item data, not its indexes.
    return code == 0 || code == 2 || code == 10;
}

// The mode in force is shown bold in the button text colour, the one that can be switched to is
// underlined in the link colour.
void setLinkLook(QLabel *label, bool link)
{
    QFont font = label->font();
    font.setUnderline(link);
    font.setBold(!link);
    label->setFont(font);
    label->setForegroundRole(link ? QPalette::Link : QPalette::ButtonText);
}

// Keeps the flag and the cursor in step, so a label shows the hand cursor exactly when its flag is
// set.
void setClickable(QLabel *label, bool &clickable, bool value)
{
    clickable = value;
    label->setCursor(value ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace

// Without integration services the address comes back unchanged.
QString CallCorrectYouTubeURL(const QString &url)
{
    IIntegrationServices *services = AppContext().Integration;
    return services ? services->CallCorrectYouTubeURL(url) : url;
}

void TFileInfoForm::hideVideoControls()
{
    for (QWidget *control : {static_cast<QWidget *>(VideoQualityComboBox), static_cast<QWidget *>(InfoYTEdit),
                             static_cast<QWidget *>(VideoListSpeedButton)}) {
        // Disabling matters besides hiding: VideoQualityComboBoxChange ignores a disabled box, so
        // a hidden one cannot change the category.
        control->hide();
        control->setEnabled(false);
    }
}

// Decides the mode from the address, then sets which controls are enabled, the playlist entry, the
// quality and the visibility, in that order. With redecide the mode is worked out anew unless the
// user chose it through the label. A qualityCode of -1 means that the caller asks for no
// particular quality.
void TFileInfoForm::UpdateVideoControls(const QString &typedURL, const QString &formatHint, bool redecide,
                                        int qualityCode)
{
    // Lower case lets the plain substring tests below match any spelling, for example list=LL as
    // list=ll.
    const QString url = typedURL.toLower();
    const TURL parsed(url);
    IIntegrationServices *services = AppContext().Integration;
    const bool available = services && services->IsVideoServicesEnabled();
    if (redecide && !VideoTabChosen) {
        const bool before = UseYtdl;
        UseYtdl = available && services->CallIsYtdlURL(parsed.Host, url);
        // The category is applied only when the mode turns on here; an address that stays in the
        // mode does not select it again.
        if (!before)
            ApplyVideoCategory();
    }
    const bool videoMode = parsed.Valid && available && (IsVideoHostURL(url) || UseYtdl);
    const bool labelShown = !IsTorrentURL(url) && !(PropertiesMode() && IsExternalDownload(*DownloadData));
    VideoLabel->setVisible(labelShown);
    VideoBevel->setVisible(labelShown);
    if (!videoMode) {
        hideVideoControls();
        UpdateModeLabels();
        return;
    }

    // This must run before the emptiness test, because the text it writes into InfoYTEdit is what
    // marks a choice as made.
    ShowChosenFormats();
    const bool chosen = !InfoYTEdit->text().isEmpty();
    if (!PropertiesMode() && (isWatchPageURL(url) || UseYtdl)) {
        // A choice from the format list stands in for the quality; the list stays open to change it.
        VideoQualityComboBox->setEnabled(!chosen);
        InfoYTEdit->setEnabled(chosen);
        if (!chosen)
            VideoListSpeedButton->setEnabled(!UseYtdl);
    } else {
        VideoQualityComboBox->setEnabled(false);
        VideoListSpeedButton->setEnabled(false);
        InfoYTEdit->setEnabled(false);
    }

    const bool playlist = IsPlaylistURL(url);
    // The playlist entry is first made sure to exist at its index and then removed if it does not
    // apply. It goes only from an enabled box, so a disabled one can still display it, as in
    // properties mode.
    if (VideoQualityComboBox->count() > PlaylistQualityIndex)
        VideoQualityComboBox->setItemText(PlaylistQualityIndex, PlaylistText);
    else
        VideoQualityComboBox->addItem(PlaylistText, PlaylistQualityCode);
    if (VideoQualityComboBox->isEnabled() && !playlist) {
        // The index has to be read before the removal, since the box moves its selection when the
        // current item disappears. The quality from the options then replaces the lost playlist
        // choice.
        const bool onPlaylist = VideoQualityComboBox->currentIndex() == PlaylistQualityIndex;
        VideoQualityComboBox->removeItem(PlaylistQualityIndex);
        if (onPlaylist)
            VideoQualityComboBox->setCurrentIndex(QualityCodeToIndex(mainForm.Options().VideoQuality));
    }

    // isVisibleTo answers as if the window were already on screen, so this also works while the
    // window is being prepared. In UseYtdl mode the list button stays hidden, so without a chosen
    // format the quality is set again on each call.
    if ((!VideoQualityComboBox->isVisibleTo(this) || !VideoListSpeedButton->isVisibleTo(this)) && !chosen) {
        int code = qualityCode;
        // The quality stored with an existing download goes before the caller's code, and a format
        // hint recognised below goes before both.
        if (PropertiesMode() && DownloadData->videoq >= 0) {
            code = DownloadData->videoq;
        } else if (code == -1) {
            // The liked-videos list opened from one of its videos downloads that video.
            const bool likedList =
                url.contains(QLatin1String("list=ll")) || url.contains(QLatin1String("list=fl"));
            // With a code of -1, list=ll alone gives the playlist code, while v=abc&list=ll gives
            // the quality from the options.
            code = !playlist || (likedList && url.contains(QLatin1String("v=")))
                       ? mainForm.Options().VideoQuality
                       : PlaylistQualityCode;
        }
        if (const int hinted = FormatHintQuality(formatHint); hinted >= 0)
            code = hinted;
        VideoQualityComboBox->setCurrentIndex(QualityCodeToIndex(code));
        VideoQualityComboBox->show();
        VideoListSpeedButton->setVisible(!UseYtdl);
        InfoYTEdit->hide();
    } else if (!InfoYTEdit->isVisibleTo(this) && chosen) {
        VideoQualityComboBox->hide();
        InfoYTEdit->show();
        InfoYTEdit->setEnabled(true);
    } else {
        VideoListSpeedButton->setVisible(!UseYtdl);
    }
    UpdateModeLabels();
}

// Derives the look of both labels from what is visible, so it has to run after the controls were
// shown or hidden.
void TFileInfoForm::UpdateModeLabels()
{
    const bool videoLook =
        UseYtdl || VideoQualityComboBox->isVisibleTo(this) || InfoYTEdit->isVisibleTo(this);
    setLinkLook(URLLabel, videoLook);
    setLinkLook(VideoLabel, !videoLook);
    setClickable(VideoLabel, VideoLabelClickable, !videoLook);
    // With the list button showing, the window cannot go back to a plain download from here.
    const bool listShown = VideoListSpeedButton->isVisibleTo(this);
    setClickable(URLLabel, URLLabelClickable, videoLook && !listShown);
    URLLabel->setEnabled(!videoLook || !listShown);
}

// Switches between the plain and the video mode. VideoTabChosen makes later calls with redecide
// keep this choice, and redecide is false here because the mode has just been set by hand.
void TFileInfoForm::VideoURLLabelClick()
{
    UseYtdl = !UseYtdl;
    VideoTabChosen = true;
    UpdateVideoControls(URLComboBox->currentText(), QString(), false, -1);
    // UpdateVideoControls applies the category only when it redecides the mode itself, so it is
    // done here.
    ApplyVideoCategory();
    // The category the user's Video tab brought stays, as one picked in the box: an address typed after
    // it no longer chooses another.
    if (UseYtdl)
        CategoryChangedByUser = true;
}

void TFileInfoForm::ApplyVideoCategory()
{
    // Only a new download in UseYtdl mode is moved, and only if the options sort by category (type
    // 1) and the category tree exists.
    if (!UseYtdl || PropertiesMode() || mainForm.Options().UseSubFolderType != 1 || !categories())
        return;
    QString folder;
    const qint32 id = categories()->FindNodeByExtension(QStringLiteral("mp4"), folder);
    // Ids up to 1 are not taken as a match for mp4, and the present category stays.
    if (id <= 1)
        return;
    SelectCategory(id);
    takeCategoryFolder(id);
}

// Reacts to a new quality. The mp3 quality moves the download to the music category if the
// converter is found, and a user's choice of a quality with separate streams starts the search for
// the merging tool.
void TFileInfoForm::VideoQualityComboBoxChange(bool byUser)
{
    if (!VideoQualityComboBox->isEnabled())
        return;
    const int code = VideoQualityComboBox->currentData().toInt();
    QString path;
    // The order of the tests matters: the converter is looked for at each mp3 choice, even after
    // the one category switch has been used up.
    if (code == mp3Quality && mainForm.FindConverter(path, mp3ConverterMode) && MayTakeMusicCategory) {
        MayTakeMusicCategory = false;
        takeMusicCategory();
    }
    if (byUser && needsMerging(code))
        mainForm.FindConverter(path, mergerMode);
}

void TFileInfoForm::takeMusicCategory()
{
    if (SelectedCategoryID() == fileInfoVideoMusicCategory)
        return;
    SelectCategory(fileInfoVideoMusicCategory);
    // The change handler is called directly, with false because the user did not pick this
    // category.
    CategoryComboBoxExChange(false);
}

// Puts the chosen formats on one line, so "A\r\nB" shows as "A  +  B", while the tooltip keeps
// them on separate lines below the title. The copy is needed because replace changes the string it
// is called on.
void TFileInfoForm::ShowChosenFormats()
{
    InfoYTEdit->clear();
    InfoYTEdit->setToolTip(QString());
    const QString chosen = VideoFormats.ChosenText();
    if (chosen.isEmpty())
        return;
    InfoYTEdit->setText(QString(chosen).replace(QLatin1String("\r\n"), QLatin1String("  +  ")));
    InfoYTEdit->setToolTip(VideoFormats.TitleCaption() + QStringLiteral("\r\n") + chosen);
}

void TFileInfoForm::clearFormatMenu()
{
    // An empty remembered address makes the next click on the list button fetch the formats again.
    FormatListURL.clear();
    VideoFormats.Clear();
    VideoListPopupMenu->clear();
}

void TFileInfoForm::VideoListSpeedButtonClick()
{
    const QString url = URLComboBox->currentText();
    if (!isWatchPageURL(url))
        return;
    // The list is fetched once per address. The address is remembered only after Build succeeded,
    // so a failed fetch is tried again at the next click.
    if (FormatListURL != url) {
        TDownloadFileList *list = mainForm.DownloadFileList();
        const QString lines = list ? list->FetchVideoFormats(formatPageURL()) : QString();
        if (VideoFormats.Build(lines, mainForm.LanguageText(TLanguageSection::OptionsForm, 15143))) {
            FormatListURL = url;
            drawFormatMenu();
        }
    }
    VideoListPopupMenu->popup(VideoListSpeedButton->mapToGlobal(QPoint(0, VideoListSpeedButton->height())));
}

// Builds the address to query: the login is taken off before the page address is corrected and put
// back only where it belongs.
QString TFileInfoForm::formatPageURL() const
{
    const QString whole = loginURL();
    const TURL login(whole);
    const QString page = CallCorrectYouTubeURL(URLWithoutUserInfo(whole));
    // The page may have been moved to another server: the login stays with the origin it was given for.
    const bool ownOrigin = SameOrigin(TURL(page), login);
    return login.HasUserInfo && ownOrigin ? URLWithLogin(page, login.User, login.Password) : page;
}

void TFileInfoForm::drawFormatMenu()
{
    VideoListPopupMenu->clear();
    for (const TVideoFormatMenu::Entry &entry : VideoFormats.Entries()) {
        if (entry.SeparatorBefore)
            VideoListPopupMenu->addSeparator();
        // Actions are added in the order of the entries, because showFormatChecks later pairs the
        // two lists by index.
        QAction *action = VideoListPopupMenu->addAction(entry.Caption);
        action->setData(entry.Tag);
        action->setToolTip(entry.Hint);
        action->setCheckable(entry.Tag != TVideoFormatMenu::TitleTag);
    }
    showFormatChecks();
}

// Moves the actions into the groups the entries now belong to and copies the checks.
void TFileInfoForm::showFormatChecks()
{
    // Clearing the menu deletes its actions but not the groups, which are its children, so they
    // are found again here and reused instead of piling up.
    QList<QActionGroup *> groups =
        VideoListPopupMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly);
    while (groups.size() < formatGroups) {
        auto *group = new QActionGroup(VideoListPopupMenu);
        // A second click on a checked format takes its check away again.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        groups.append(group);
    }
    const QList<QAction *> actions = formatEntries();
    const QList<TVideoFormatMenu::Entry> &entries = VideoFormats.Entries();
    // All checks go before the regrouping; otherwise a checked action entering an exclusive group
    // could clash with one already there.
    for (QAction *action : actions)
        action->setChecked(false);
    for (qsizetype index = 0; index < actions.size() && index < entries.size(); ++index) {
        const int group = entries[index].Group;
        // Groups count from 1, so group 1 is groups[0]; 0 or a number above formatGroups leaves
        // the action in no group.
        actions[index]->setActionGroup(group > 0 && group <= formatGroups ? groups[group - 1] : nullptr);
    }
    // Checks are set in a second pass, once each action is in its final group, so that exclusivity
    // works on the new grouping.
    for (qsizetype index = 0; index < actions.size() && index < entries.size(); ++index)
        actions[index]->setChecked(entries[index].Checked);
}

// Hands the clicked entry's position to VideoFormats, which decides the new checks and whether the
// music category is due. The menu is brought up to date first, then the category, and last the
// controls, which swap the quality box for the chosen formats or back.
void TFileInfoForm::VideoFormatItemClick(QAction *entry)
{
    const TVideoFormatMenu::PickOutcome outcome =
        VideoFormats.Pick(formatEntries().indexOf(entry), MayTakeMusicCategory);
    showFormatChecks();
    if (outcome.TakeMusicCategory) {
        MayTakeMusicCategory = false;
        takeMusicCategory();
        QString path;
        if (outcome.LookForConverter)
            mainForm.FindConverter(path, mp3ConverterMode);
    }
    UpdateVideoControls(URLComboBox->currentText(), QString(), true, -1);
}
