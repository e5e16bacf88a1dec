/*
 * Shows one download: its address, state, figures, section map and comment, with buttons and a
 * menu that act on it. Values arrive through the Set and Update methods; updateAll sets them all
 * from FileData, with a section map when a transfer can supply its parts and a plain bar
 * otherwise. The map is drawn into MapCanvas, which keeps it between updates, and the event filter
 * copies that image to SIPaintBox when it paints. The same filter turns keys, focus changes and
 * clicks on labels into calls of the handlers. FileData may be null, so the handlers test it
 * before they use it.
 */
#include "dialogs/DownloadProgressF.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/BannerK4Z.h"
#include "dialogs/FileInfoF.h"
#include "widgets/ActionTexts.h"
#include "widgets/CutLabel.h"
#include "widgets/FormParts.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "dialogs/AddWindows.h"
#include "widgets/DownloadRows.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinImages.h"
#include "widgets/SkinGlyphs.h"
#include "widgets/TitleBarFit.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/ZIP.h"

namespace {

// Durations are fractions of a day in FormatDuration and in the record's TimeLeft, but whole
// seconds in this window's methods; this factor converts both ways.
constexpr double secondsPerDay = 86400.0;
// A new banner comes after seven minutes in which the user has seen the window.
constexpr TDateTime bannerPeriod = 0.0048611;
constexpr int mapWidth = 440;
constexpr int windowOffset = 25;
constexpr QSize bannerSize(468, 60);

// Raises a window's update depth while one of its operations runs, so that it is not freed meanwhile.
class TUpdateScope
{
public:
    // Keeps a reference to the window's counter, so scopes nest: SetProgressWithSections raises it
    // to 1, the SetProgress it calls raises it to 2, and each return takes one off. Copying is
    // deleted because a copy would lower the counter without having raised it.
    explicit TUpdateScope(qint32 &depth) : depth(depth) { ++depth; }
    ~TUpdateScope() { --depth; }
    TUpdateScope(const TUpdateScope &) = delete;
    TUpdateScope &operator=(const TUpdateScope &) = delete;

private:
    qint32 &depth;
};

// The downloaded and total sizes of the label: grouped bytes with the byte-size option, else KB, MB, GB.
QString labelSize(qint64 bytes, bool byteSizes)
{
    return byteSizes ? FormatThousands(bytes) : SizeText(false, 2, 1, bytes);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Labels draw with WindowText and edit fields with Text, so setting both serves either kind of
    // widget.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QPixmap standardPixmap(const QWidget *widget, QStyle::StandardPixmap which)
{
    return widget->style()->standardIcon(which).pixmap(16, 16);
}

// Picture image of pictures, or the style's icon where the skin has none.
QPixmap skinPixmap(const QWidget *widget, const QList<QPixmap> &pictures, int image, QStyle::StandardPixmap which)
{
    // image must not be negative; only the upper end is checked, because skins differ in how many
    // pictures they bring.
    return image < pictures.size() ? pictures[image] : standardPixmap(widget, which);
}

// The glyphs of the progress window's own buttons in the skin's strip for them.
enum TProgressButtonImage : int
{
    PauseGlyph = 0,
    StartGlyph = 1,
    PropertiesGlyph = 2,
    PlayGlyph = 3
};

// Where a new window goes beside the progress window in the foreground: 25 pixels right of and below
// it, or back where it would leave the screen.
int besideOffset(int otherStart, int size, int screenStart, int screenSize)
{
    // On a screen from 0 to 1920, a window 480 wide beside one at 100 goes to 125. Beside one at
    // 1450 it would end at 1955, so it takes 1450 itself. Each axis is decided separately.
    const int start = otherStart + windowOffset;
    return start + size > screenStart + screenSize ? start - windowOffset : start;
}

} // namespace

TDownloadProgressForm::TDownloadProgressForm(IMainForm &mainForm)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("DownloadProgressForm"));
    FormCreate();
}

TDownloadProgressForm::~TDownloadProgressForm() = default;

void TDownloadProgressForm::FormCreate()
{
    UpdateDepth = 0;
    CaptionPrefix.clear();
    QFont arial = font();
    arial.setFamily(QStringLiteral("Arial"));
    setFont(arial);
    // The order matters from here on: the language and skin calls below write to the controls, and
    // ApplySkin also paints the map, which needs MapCanvas to have its size.
    buildControls();
    if (!mainForm.ShowBanners()) {
        for (QLabel *banner : {BannerImage, BannerGIFAnimator}) {
            banner->setEnabled(false);
            banner->hide();
        }
        // The panel was built with the banner's fixed size, so the height is taken away as well as
        // the panel hidden.
        bnrPanel->setFixedHeight(0);
        bnrPanel->hide();
    }
    // The map is as tall as the background picture, and the widget takes the image's exact size,
    // so the image can be copied to it without scaling.
    MapCanvas = QImage(mapWidth, SectionMapImages().Background.height(), QImage::Format_RGB32);
    MapCanvas.fill(palette().color(QPalette::Window));
    SIPaintBox->setFixedSize(MapCanvas.size());
    ApplyLanguage();
    ApplySkin();
    InstallUrlWordBreak(this);
}

void TDownloadProgressForm::buildControls()
{
    bnrPanel = new QWidget(this);
    bnrPanel->setObjectName(QStringLiteral("bnrPanel"));
    bnrPanel->setFixedSize(bannerSize);
    BannerImage = NewNamed<QLabel>(bnrPanel, "BannerImage");
    BannerGIFAnimator = NewNamed<QLabel>(bnrPanel, "BannerGIFAnimator");
    for (QLabel *banner : {BannerImage, BannerGIFAnimator}) {
        banner->setGeometry(QRect(QPoint(0, 0), bannerSize));
        banner->setAlignment(Qt::AlignCenter);
        banner->setCursor(Qt::PointingHandCursor);
    }
    BannerGIFAnimator->setEnabled(false);
    BannerGIFAnimator->hide();

    FormPanel = new QWidget(this);
    FormPanel->setObjectName(QStringLiteral("FormPanel"));
    URLImage = NewNamed<QLabel>(FormPanel, "URLImage");
    UrlLabelCaption = NewNamed<QLabel>(FormPanel, "_UrlLabel");
    UrlLabel = new QLineEdit(FormPanel);
    UrlLabel->setObjectName(QStringLiteral("UrlLabel"));
    UrlLabel->setReadOnly(true);
    UrlLabel->setFrame(false);
    SIPaintBox = new QWidget(FormPanel);
    SIPaintBox->setObjectName(QStringLiteral("SIPaintBox"));
    // The status is read first: in the window's text colour, not the grey of a disabled label.
    StatusLabel = NewNamed<TCutLabel>(FormPanel, "StatusLabel");
    IndicatorLabel = NewNamed<QLabel>(FormPanel, "IndicatorLabel");
    IndicatorLabel->hide();
    CommentMemo = new QPlainTextEdit(FormPanel);
    CommentMemo->setObjectName(QStringLiteral("CommentMemo"));
    CommentMemo->setFixedHeight(48);
    showMemoColours(false);

    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(URLImage);
    urlRow->addWidget(UrlLabelCaption);
    urlRow->addWidget(UrlLabel, 1);
    auto *panel = new QVBoxLayout(FormPanel);
    panel->setContentsMargins(8, 8, 8, 8);
    panel->addLayout(urlRow);
    panel->addWidget(StatusLabel);
    panel->addWidget(SIPaintBox, 0, Qt::AlignHCenter);
    panel->addLayout(buildFigures());
    panel->addWidget(CommentMemo);
    panel->addLayout(buildButtons());
    panel->addWidget(IndicatorLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bnrPanel, 0, Qt::AlignHCenter);
    layout->addWidget(FormPanel);
    // The window always has the size its layout asks for. It therefore shrinks or grows by itself
    // when buttons or links are hidden or shown, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    buildPopupMenu();
    // The filter goes in only now, because buildFigures and buildButtons have created several of
    // these widgets in the meantime.
    for (QObject *watched : std::initializer_list<QObject *>{UrlLabel, CommentMemo, SIPaintBox, ResumePaintBox,
                                                             FormPanel, OpinionLabel, OpinionImage,
                                                             AdditionalLabel, AdditionalImage, BannerImage,
                                                             BannerGIFAnimator})
        watched->installEventFilter(this);
    // Without tracking, a move event comes only while a mouse button is held, and the event filter
    // needs plain moves to know that the user has seen the banner.
    for (QWidget *tracked : std::initializer_list<QWidget *>{FormPanel, BannerImage, BannerGIFAnimator})
        tracked->setMouseTracking(true);
    connect(PauseResumeButton, &QPushButton::clicked, this, &TDownloadProgressForm::PauseResumeButtonClick);
    connect(PropertiesSpeedButton, &QPushButton::clicked, this, &TDownloadProgressForm::PropertiesSpeedButtonClick);
    connect(PlaySpeedButton, &QPushButton::clicked, this, &TDownloadProgressForm::PlaySpeedButtonClick);
    // The signal covers the whole application, so focus moving to another window also clears the
    // bold type. With this window as the context, the connection ends when the window is
    // destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *focused) {
        for (QPushButton *button : {PauseResumeButton, PropertiesSpeedButton, PlaySpeedButton}) {
            QFont bold = button->font();
            bold.setBold(button == focused);
            button->setFont(bold);
        }
    });
}

QLayout *TDownloadProgressForm::buildFigures()
{
    DownloadedLabelCaption = NewNamed<QLabel>(FormPanel, "_DownloadedLabel");
    DownloadedLabel = NewNamed<QLabel>(FormPanel, "DownloadedLabel");
    SpeedLabelCaption = NewNamed<QLabel>(FormPanel, "_SpeedLabel");
    SpeedLabel = NewNamed<QLabel>(FormPanel, "SpeedLabel");
    TimeLeftLabelCaption = NewNamed<QLabel>(FormPanel, "_TimeLeftLabel");
    TimeLeftLabel = NewNamed<QLabel>(FormPanel, "TimeLeftLabel");
    DownloadTimeLabelCaption = NewNamed<QLabel>(FormPanel, "_DownloadTimeLabel");
    DownloadTimeLabel = NewNamed<QLabel>(FormPanel, "DownloadTimeLabel");
    ResumeLabelCaption = NewNamed<QLabel>(FormPanel, "_ResumeLabel");
    ResumeLabel = NewNamed<QLabel>(FormPanel, "ResumeLabel");
    ResumePaintBox = new QWidget(FormPanel);
    ResumePaintBox->setObjectName(QStringLiteral("ResumePaintBox"));
    ResumePaintBox->setFixedSize(16, 16);

    auto *resume = new QHBoxLayout;
    resume->addWidget(ResumePaintBox);
    resume->addWidget(ResumeLabel, 1);
    auto *figures = new QGridLayout;
    figures->addWidget(DownloadedLabelCaption, 0, 0);
    figures->addWidget(DownloadedLabel, 0, 1);
    figures->addWidget(SpeedLabelCaption, 1, 0);
    figures->addWidget(SpeedLabel, 1, 1);
    figures->addWidget(TimeLeftLabelCaption, 0, 2);
    figures->addWidget(TimeLeftLabel, 0, 3);
    figures->addWidget(DownloadTimeLabelCaption, 1, 2);
    figures->addWidget(DownloadTimeLabel, 1, 3);
    figures->addWidget(ResumeLabelCaption, 2, 0);
    // The resume line spans the three columns right of its caption, as its texts can be longer
    // than a figure.
    figures->addLayout(resume, 2, 1, 1, 3);
    figures->setColumnStretch(1, 1);
    figures->setColumnStretch(3, 1);
    return figures;
}

QLayout *TDownloadProgressForm::buildButtons()
{
    OpinionImage = NewNamed<QLabel>(FormPanel, "OpinionImage");
    OpinionLabel = NewNamed<QLabel>(FormPanel, "OpinionLabel");
    OpinionImage->hide();
    OpinionLabel->hide();
    AdditionalImage = NewNamed<QLabel>(FormPanel, "AdditionalImage");
    AdditionalLabel = NewNamed<QLabel>(FormPanel, "AdditionalLabel");
    for (QLabel *link : {OpinionImage, OpinionLabel, AdditionalImage, AdditionalLabel})
        link->setCursor(Qt::PointingHandCursor);
    PauseResumeButton = NewDialogButton(FormPanel, "PauseResumeButton");
    PropertiesSpeedButton = NewDialogButton(FormPanel, "PropertiesSpeedButton");
    PlaySpeedButton = NewDialogButton(FormPanel, "PlaySpeedButton");
    // Stays hidden until UpdatePlayButton finds that there is something to offer.
    PlaySpeedButton->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OpinionImage);
    buttons->addWidget(OpinionLabel);
    buttons->addWidget(AdditionalImage);
    buttons->addWidget(AdditionalLabel);
    buttons->addStretch(1);
    buttons->addWidget(PlaySpeedButton);
    buttons->addWidget(PropertiesSpeedButton);
    buttons->addWidget(PauseResumeButton);
    return buttons;
}

void TDownloadProgressForm::buildPopupMenu()
{
    AdditionalPopupMenu = new QMenu(this);
    AdditionalPopupMenu->setObjectName(QStringLiteral("AdditionalPopupMenu"));
    // Creates the action, connects it to the handler and appends it, so the order of the calls
    // below is the order of the menu.
    const auto item = [this](const char *name, void (TDownloadProgressForm::*handler)()) {
        QAction *action = NewNamedAction(this, name, handler);
        AdditionalPopupMenu->addAction(action);
        return action;
    };
    CopyURLMenuItem = item("CopyURLMenuItem", &TDownloadProgressForm::CopyURLMenuItemClick);
    CopyURLDescriptionMenuItem =
        item("CopyURLDescriptionMenuItem", &TDownloadProgressForm::CopyURLDescriptionMenuItemClick);
    DeleteMenuItem = item("DeleteMenuItem", &TDownloadProgressForm::DeleteMenuItemClick);
    SheduleMenuItem = item("SheduleMenuItem", &TDownloadProgressForm::SheduleMenuItemClick);
    SheduleMenuItem->setCheckable(true);
    AdditionalPopupMenu->addSeparator();
    // Shares its handler with the play button; the popup handler also copies the button's text and
    // state to it.
    PreviewMenuItem = item("PreviewMenuItem", &TDownloadProgressForm::PlaySpeedButtonClick);
    PreviewZIPMenuItem = item("PreviewZIPMenuItem", &TDownloadProgressForm::PreviewZIPMenuItemClick);
    GetZIPContentsMenuItem = item("GetZIPContentsMenuItem", &TDownloadProgressForm::GetZIPContentsMenuItemClick);
    FindMirrorsMenuItem = item("FindMirrorsMenuItem", &TDownloadProgressForm::FindMirrorsMenuItemClick);
    AdditionalPopupMenu->addSeparator();
    ShowLogMenuItem = item("ShowLogMenuItem", &TDownloadProgressForm::ShowLogMenuItemClick);
    SaveFullLogToFileMenuItem =
        item("SaveFullLogToFileMenuItem", &TDownloadProgressForm::SaveFullLogToFileMenuItemClick);
    connect(AdditionalPopupMenu, &QMenu::aboutToShow, this, &TDownloadProgressForm::AdditionalPopupMenuPopup);
}

void TDownloadProgressForm::SetFileData(TDownloadFileData *data)
{
    // Only the pointer is stored. The controls keep their old contents until the record refreshes
    // the window or an update method runs.
    const TUpdateScope scope(UpdateDepth);
    FileData = data;
}

// --- Showing and placing ---

void TDownloadProgressForm::Show()
{
    show();
    // show leaves a minimized window minimized, so it has to be restored before it can be raised.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TDownloadProgressForm::Hide()
{
    // Closing instead of hiding sends the window through closeEvent, which stores a comment still
    // being typed.
    close();
}

bool TDownloadProgressForm::IsVisible() const
{
    return isVisible();
}

bool TDownloadProgressForm::IsForeground() const
{
    return isActiveWindow();
}

void TDownloadProgressForm::PlaceNear(const IDownloadProgressWindow *other)
{
    const TUpdateScope scope(UpdateDepth);
    // The size must be final before it is measured, or a window not yet shown would be placed by a
    // wrong extent.
    adjustSize();
    const QRect available = screen()->availableGeometry();
    const QSize size = frameGeometry().size();
    // A null pointer or a window of another class fails the cast, and the window is then centred
    // instead.
    if (const auto *beside = dynamic_cast<const TDownloadProgressForm *>(other)) {
        const QPoint at = beside->pos();
        move(besideOffset(at.x(), size.width(), available.x(), available.width()),
             besideOffset(at.y(), size.height(), available.y(), available.height()));
        return;
    }
    const auto *mainWidget = dynamic_cast<const QWidget *>(&mainForm);
    // A hidden main window has no useful position on the screen, so the centre of the free screen
    // area is used.
    const QRect around = mainWidget && mainWidget->isVisible() ? mainWidget->frameGeometry() : available;
    move(around.center() - QPoint(size.width() / 2, size.height() / 2));
}

void TDownloadProgressForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored; they must not refresh the window or restart the banner's time.
    if (!event->spontaneous())
        FormShow();
}

void TDownloadProgressForm::FormShow()
{
    const TUpdateScope scope(UpdateDepth);
    // The record fills the window first, so that the button's state is settled when the focus is
    // given below.
    if (FileData)
        FileData->RefreshProgressWindow();
    ChooseBanner();
    BannerSeen = true;
    BannerTime = Clock().Now();
    if (PauseResumeButton->isEnabled() && PauseResumeButton->isVisible())
        PauseResumeButton->setFocus();
}

void TDownloadProgressForm::closeEvent(QCloseEvent *event)
{
    const TUpdateScope scope(UpdateDepth);
    // Closing need not send the memo a focus change that the event filter acts on, so an edit in
    // progress is stored here. An unchanged comment is left alone by storeChangedComment.
    if (focusWidget() == CommentMemo)
        storeChangedComment();
    event->accept();
}

void TDownloadProgressForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation counts as having seen the banner, which is one of the conditions for RotateBanner
    // to replace it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        BannerSeen = true;
        SyncTaskbarProgress();
    }
}

// --- Figures ---

void TDownloadProgressForm::UpdateAllWithSections()
{
    // Parts exist only while the record has a transfer. The local copy stays alive for the whole
    // call, which is all updateAll needs, as SetProgressWithSections stores its own.
    if (FileData && FileData->Transfer) {
        const TDownloadParts parts = FileData->Transfer->DisplayParts();
        updateAll(&parts);
    } else {
        updateAll(nullptr);
    }
}

void TDownloadProgressForm::UpdateAll()
{
    updateAll(nullptr);
}

void TDownloadProgressForm::updateAll(const TDownloadParts *parts)
{
    const TUpdateScope scope(UpdateDepth);
    if (!FileData)
        return;
    const TDownloadFileData &data = *FileData;
    SetFileName(data.GetShownName());
    SetURL(data.GetCurrentURL());
    // The state goes before the progress because it sets CaptionPrefix, which the title built by
    // SetProgress starts with.
    SetState(data.State, data.StatusText());
    SetInfo(data.FileName);
    SetComment(data.Comment);
    SetResumeSupport(data.ResumeMode);
    // Days become whole seconds with the fraction cut off: 0.25 gives 21600.
    const qint64 timeLeft = qint64(data.TimeLeft * secondsPerDay);
    if (parts) {
        SetProgressWithSections(*parts, data.Speed, data.DownloadTime, timeLeft, data.DownloadedSize, data.Size);
        PaintSections(false);
    } else {
        SetProgress(data.Speed, data.DownloadTime, true, timeLeft, data.DownloadedSize, data.Size);
    }
}

// A name learned while nothing arrives (a redirect, a switch to another address) titles the window at once.
void TDownloadProgressForm::SetFileName(const QString &name)
{
    const TUpdateScope scope(UpdateDepth);
    if (name == FileName)
        return;
    FileName = name;
    showProgressCaption();
}

void TDownloadProgressForm::SetURL(const QString &url)
{
    const TUpdateScope scope(UpdateDepth);
    const QString shown = URLAsShown(url);
    UrlLabel->setText(shown);
    // A long address is cut at its end and not at its start, since the field scrolls to its
    // cursor.
    UrlLabel->setCursorPosition(0);
    UrlLabel->setToolTip(shown);
}

void TDownloadProgressForm::SetInfo(const QString &pathText)
{
    const TUpdateScope scope(UpdateDepth);
    SIPaintBox->setToolTip(InfoPrefix + u' ' + pathText + QStringLiteral("\n\n") + MapHint);
}

void TDownloadProgressForm::SetState(int state, const QString &statusText)
{
    const TUpdateScope scope(UpdateDepth);
    // Turns the state into what the pause button offers. Paused and failed downloads get Start or
    // Resume, running and queued ones get Pause, and in the other states the button is disabled
    // and keeps its last role. The button is enabled first because PauseResumeButtonClick disables
    // it until a new state arrives.
    State = quint8(state);
    StatusLabel->setText(statusText);
    PauseResumeButton->setEnabled(true);
    bool offered = true;
    if (state == StatePaused || state == StateError) {
        // Resume is offered only when bytes have arrived and the server is not known to refuse it.
        // Undetermined support still counts as resumable, while a download with nothing received
        // says Start.
        const bool resumable = FileData && FileData->DownloadedSize > 0 && FileData->ResumeMode != ResumeNotSupported;
        PauseRole = resumable ? TPauseRole::Resume : TPauseRole::Start;
    } else if (state == StateDownloading || state == StateQueued) {
        PauseRole = TPauseRole::Pause;
    } else {
        PauseResumeButton->setEnabled(false);
        offered = false;
    }
    showPauseRole();
    // A button that is disabled loses the focus, so it is given back once the button can be used
    // again. The focus is not taken from another control, such as a comment being edited, nor in a
    // window that is not active.
    if (offered && !focusWidget() && isActiveWindow() && isVisible() && PauseResumeButton->isVisible())
        PauseResumeButton->setFocus();
    // A record with a non-empty extdid gets "[t] " before its title. The title shows the change
    // the next time showProgressCaption runs.
    CaptionPrefix = FileData && !FileData->extdid.isEmpty() ? QStringLiteral("[t] ") : QString();
    SyncTaskbarProgress();
    UpdateOpinionLink();
}

const QList<QPixmap> &TDownloadProgressForm::skinList(TImageList TSkinImages::*list) const
{
    // The function returns a reference, so the empty list for a window without a skin has to
    // outlive the call.
    static const TImageList none;
    const TSkinImages *skin = mainForm.SkinInUse();
    return skin ? skin->*list : none;
}

QIcon TDownloadProgressForm::buttonGlyph(int image) const
{
    const QList<QPixmap> &glyphs = skinList(&TSkinImages::ButtonsProgressFormImageList);
    // A skin without this picture gives an empty icon, and the button then shows its text alone.
    return image < glyphs.size() ? QIcon(glyphs[image]) : QIcon();
}

void TDownloadProgressForm::showPauseGlyph()
{
    PauseResumeButton->setIcon(buttonGlyph(PauseRole == TPauseRole::Pause ? PauseGlyph : StartGlyph));
}

void TDownloadProgressForm::showPauseRole()
{
    showPauseGlyph();
    switch (PauseRole) {
    case TPauseRole::Start:
        PauseResumeButton->setText(StartCaption);
        PauseResumeButton->setToolTip(StartHint);
        break;
    case TPauseRole::Resume:
        PauseResumeButton->setText(ResumeCaption);
        PauseResumeButton->setToolTip(ResumeHint);
        break;
    case TPauseRole::Pause:
        PauseResumeButton->setText(PauseCaption);
        PauseResumeButton->setToolTip(PauseHint);
        break;
    }
}

void TDownloadProgressForm::SetComment(const QString &comment)
{
    const TUpdateScope scope(UpdateDepth);
    // Replaces the whole text and puts the memo back in its resting colours. With no comment the
    // tooltip explains the field; otherwise it repeats the comment, which may be longer than the
    // memo can show.
    CommentMemo->setPlainText(comment);
    showMemoColours(false);
    CommentMemo->setToolTip(CommentMemo->toPlainText().isEmpty() ? EmptyCommentHint : comment);
}

void TDownloadProgressForm::SetProgressWithSections(const TDownloadParts &parts, int speed, qint64 timeSpent,
                                                    qint64 timeLeft, qint64 downloaded, qint64 size)
{
    const TUpdateScope scope(UpdateDepth);
    // The sections are stored before the map is painted, because mapState reads them from the
    // members. SetProgress is told not to draw its bar, which would otherwise cover the section
    // map.
    Sections = parts;
    TotalSize = size;
    SetProgress(speed, timeSpent, false, timeLeft, downloaded, size);
    PaintSections(false);
}

void TDownloadProgressForm::SetProgress(int speed, qint64 timeSpent, bool oneBar, qint64 timeLeft,
                                        qint64 downloaded, qint64 size)
{
    const TUpdateScope scope(UpdateDepth);
    // Compared before TotalSize is overwritten below. A plain bar drawn for another total has the
    // wrong scale and must be drawn anew.
    const bool totalChanged = oneBar && size != TotalSize;
    TotalSize = size;
    DownloadedSize = downloaded;
    const bool knownTotal = size > 0 && size != OpenEnd;
    // A download of 999 out of 1000 bytes shows 99, as the division cuts off. The product is taken
    // in 128 bits, so very large sizes cannot overflow it. A total that is zero, negative or
    // OpenEnd gives -1, which the caption and the size label read as unknown.
    Percent = knownTotal ? qint32(__int128(downloaded) * 100 / size) : -1;
    showProgressCaption();
    showDownloadedSize();
    Speed = speed;
    showSpeed();
    TimeLeftLabel->setText(timeLeft > 0 ? FormatDuration(double(timeLeft) / secondsPerDay) : QString());
    SetElapsedTime(timeSpent);
    UpdatePlayButton();
    if (oneBar)
        PaintPlainProgress(totalChanged);
}

void TDownloadProgressForm::showProgressCaption()
{
    // Uses Percent, DownloadedSize and CaptionPrefix, so they must be current. With a known total
    // the title reads like "75% name"; with an unknown one the received size stands in place of
    // the percentage, and before the first byte only the name is shown. What goes before the name
    // is passed separately, so that shortening can be done on the name.
    QString before = CaptionPrefix;
    if (Percent >= 0)
        before += QString::number(Percent) + QStringLiteral("% ");
    else if (DownloadedSize > 0)
        before += SizeText(mainForm.Options().IUseByteSizes, 3, 2, DownloadedSize) + u' ';
    setWindowTitle(TitleFittingTitleBar(*this, before, FileName, QString()));
}

void TDownloadProgressForm::showDownloadedSize()
{
    const bool byteSizes = mainForm.Options().IUseByteSizes;
    // A total is named only when Percent shows that one is known. The tooltip gives exact bytes
    // whichever unit the label uses.
    if (Percent >= 0) {
        DownloadedLabel->setText(labelSize(DownloadedSize, byteSizes) + u' ' + OfText + u' ' +
                                 labelSize(TotalSize, byteSizes));
        DownloadedLabel->setToolTip(FormatThousands(DownloadedSize) + u' ' + BytesText + u' ' + OfText + u' ' +
                                    FormatThousands(TotalSize) + u' ' + BytesText);
    } else {
        DownloadedLabel->setText(labelSize(DownloadedSize, byteSizes));
        DownloadedLabel->setToolTip(QString::number(DownloadedSize) + u' ' + BytesText);
    }
}

void TDownloadProgressForm::showSpeed()
{
    const bool byteSizes = mainForm.Options().IUseByteSizes;
    // A speed of zero or less leaves the label blank, but the tooltip is still written, in bytes.
    SpeedLabel->setText(Speed <= 0 ? QString() : FormatSpeedText(Speed, byteSizes));
    SpeedLabel->setToolTip(FormatSpeedText(Speed, true));
}

void TDownloadProgressForm::SetElapsedTime(qint64 seconds)
{
    const TUpdateScope scope(UpdateDepth);
    DownloadTimeLabel->setText(FormatDuration(double(seconds) / secondsPerDay));
}

void TDownloadProgressForm::SetResumeSupport(int support)
{
    const TUpdateScope scope(UpdateDepth);
    ResumeSupport = quint8(support);
    // Values outside the list of names fall back to undetermined; -1, for example, becomes 255 in
    // the eight-bit field and is caught here. The result indexes the names and both tables below,
    // so a new mode needs an entry in each of them.
    const int mode = ResumeSupport < ResumeModeNames.size() ? int(ResumeSupport) : int(ResumeUndetermined);
    ResumeLabel->setText(ResumeModeNames[mode]);
    static const QColor colours[] = {Qt::black, Qt::red, QColor(0, 0x80, 0)};
    setTextColour(ResumeLabel, colours[mode]);
    // Mode 0 is black without a picture, mode 1 is red with picture 1, and mode 2 is green with
    // picture 0. The negative index makes paintResumeImage draw nothing.
    static constexpr qint32 images[] = {-1, 1, 0};
    ResumeImageIndex = images[mode];
    ResumePaintBox->update();
}

void TDownloadProgressForm::UpdatePlayButton()
{
    QString caption;
    // Passing true asks only whether a preview is possible and what to call it;
    // PlaySpeedButtonClick passes false to run it. A caption without a possible preview leaves the
    // button visible but disabled, so its text can still say something.
    const bool playable = FileData && mainForm.PreviewDownload(FileData->ID, caption, true);
    PlaySpeedButton->setVisible(playable || !caption.isEmpty());
    PlaySpeedButton->setEnabled(playable);
    if (!caption.isEmpty())
        PlaySpeedButton->setText(caption);
}

void TDownloadProgressForm::UpdateOpinionLink()
{
    // The link needs a record, a configured portal address and the record's consent, tested in
    // that order so that the record is not asked in vain.
    const bool shown = FileData && !PortalSite().PortalFileURL.isEmpty() && FileData->CanReportToTop(true);
    OpinionLabel->setVisible(shown);
    OpinionImage->setVisible(shown);
}

// --- Section map ---

TSectionMapState TDownloadProgressForm::mapState() const
{
    // Gathers what the drawing functions need into one value, so they work without access to the
    // window. The picture heights come from the current skin images, and a record without a ZIP
    // passes null for its ranges.
    TSectionMapState state;
    state.Sections = Sections.Parts;
    state.TotalSize = TotalSize;
    state.DownloadedSize = DownloadedSize;
    state.MapSize = MapCanvas.size();
    state.DoneHeight = SectionMapImages().Done.height();
    state.SkippedHeight = SectionMapImages().Skipped.height();
    state.ZipRanges = ZipMapRanges(FileData ? FileData->ZIP.get() : nullptr);
    return state;
}

QList<TSectionMapDraw> TDownloadProgressForm::SectionDraws(bool force)
{
    return SectionMapDraws(mapState(), force, PlainBarDrawn);
}

void TDownloadProgressForm::PaintSections(bool force)
{
    const TUpdateScope scope(UpdateDepth);
    // Without force the drawing functions decide what has changed; with it the whole map is drawn,
    // as after a change of skin.
    applyMapDraws(SectionDraws(force));
}

// A bar that follows a section map (the fetch of a torrent file before its downloader took over) starts
// on a cleared map.
void TDownloadProgressForm::PaintPlainProgress(bool totalChanged)
{
    const TUpdateScope scope(UpdateDepth);
    applyMapDraws(PlainProgressDraws(mapState(), totalChanged || !PlainBarDrawn, PlainBarDrawn));
}

void TDownloadProgressForm::applyMapDraws(const QList<TSectionMapDraw> &draws)
{
    // Draws into the stored image and then asks for a repaint. Earlier drawing stays in place, so
    // a list of draws needs to hold only the changes.
    QPainter painter(&MapCanvas);
    PaintSectionMap(painter, draws, SectionMapImages());
    SIPaintBox->update();
}

// --- Language, skin, banner, taskbar ---

void TDownloadProgressForm::ApplyLanguage()
{
    const TUpdateScope scope(UpdateDepth);
    const auto own = [this](int id) { return mainForm.LanguageText(TLanguageSection::DownloadProgressForm, id); };
    // The main menu's captions without their access letters: this window's buttons and items are its own.
    const auto menu = [this](int id) {
        return WithoutMnemonic(mainForm.LanguageText(TLanguageSection::MainMenu, id));
    };
    IndicatorLabel->setText(own(17010));
    UrlLabelCaption->setText(own(17011));
    StatusLabel->setToolTip(own(17012));
    ResumeLabelCaption->setText(own(17013));
    DownloadedLabelCaption->setText(own(17016));
    SpeedLabelCaption->setText(own(17017));
    TimeLeftLabelCaption->setText(own(17018));
    DownloadTimeLabelCaption->setText(own(17020));
    // These captions and hints are kept in members because the button's text changes with its
    // role; showPauseRole picks from them at each change of state.
    PauseCaption = menu(11022);
    StartCaption = menu(11021);
    ResumeCaption = menu(11099);
    StartHint = menu(11121);
    PauseHint = menu(11122);
    ResumeHint = menu(11199);
    OfText = own(17030);
    BytesText = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13072);
    EmptyCommentHint = own(17026);
    CommentMemo->setPlaceholderText(EmptyCommentHint);
    EditCommentHint = own(17029);
    MapHint = own(17025);
    // Holds until SetInfo puts the file's path in front of the same hint, using InfoPrefix from
    // the line below.
    SIPaintBox->setToolTip(MapHint);
    InfoPrefix = own(17014);
    PropertiesSpeedButton->setText(mainForm.LanguageText(TLanguageSection::MainForm, 12071));
    PropertiesSpeedButton->setToolTip(own(17023));
    AdditionalLabel->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13086) + u' ');
    CopyURLMenuItem->setText(menu(11025));
    CopyURLDescriptionMenuItem->setText(menu(11223));
    SheduleMenuItem->setText(menu(11024));
    PreviewMenuItem->setText(menu(11036));
    DeleteMenuItem->setText(menu(11023));
    ShowLogMenuItem->setText(own(17019));
    SaveFullLogToFileMenuItem->setText(mainForm.LanguageText(TLanguageSection::MainForm, 12143));
    PreviewZIPMenuItem->setText(menu(11225));
    GetZIPContentsMenuItem->setText(menu(11226));
    OpinionLabel->setText(own(17027));
    OpinionLabel->setToolTip(own(17028));
    OpinionImage->setToolTip(own(17028));
    FindMirrorsMenuItem->setText(mainForm.LanguageText(TLanguageSection::OtherForms, 30353));
    // Runs last, so that the button's present role is shown again in the new language.
    showPauseRole();
}

void TDownloadProgressForm::ApplySkin()
{
    const TUpdateScope scope(UpdateDepth);
    // Older skins have fewer button images and lend the menus' pictures.
    const QList<QPixmap> &buttons = skinList(&TSkinImages::ButtonsImageList);
    const QList<QPixmap> &menu = skinList(&TSkinImages::ListViewPopupMenuImageList);
    const qsizetype count = buttons.size();
    const QPixmap url = SkinURLPicture(mainForm.SkinInUse());
    URLImage->setPixmap(url.isNull() ? standardPixmap(this, QStyle::SP_DriveNetIcon) : url);
    // A strip of up to 40 pictures has no index 40, so picture 14 is used; from 41 pictures on,
    // the later one exists. If even the chosen index is missing, skinPixmap takes the style's
    // icon.
    AdditionalImage->setPixmap(skinPixmap(this, buttons, count <= 40 ? 14 : 40, QStyle::SP_FileDialogDetailedView));
    // Index 42 needs at least 43 pictures; a smaller strip borrows picture 8 of the menu's list.
    OpinionImage->setPixmap(count < 43 ? skinPixmap(this, menu, 8, QStyle::SP_MessageBoxInformation)
                                       : skinPixmap(this, buttons, 42, QStyle::SP_MessageBoxInformation));
    PropertiesSpeedButton->setIcon(buttonGlyph(PropertiesGlyph));
    PlaySpeedButton->setIcon(buttonGlyph(PlayGlyph));
    showPauseGlyph();
    // The map is built from skin pictures too, so all of it has to be redrawn and not just the
    // parts that changed.
    PaintSections(true);
    PauseResumeButton->update();
    PropertiesSpeedButton->update();
}

void TDownloadProgressForm::RotateBanner()
{
    const TUpdateScope scope(UpdateDepth);
    const TDateTime now = Clock().Now();
    // All three conditions must hold: the banner was seen, the window is not active now, and more
    // than the period has passed. A banner chosen at 10:00 and seen can thus give way from just
    // after 10:07, but not while the user is working in the window.
    if (!BannerSeen || isActiveWindow() || now - BannerTime <= bannerPeriod)
        return;
    // The new banner counts as unseen until the window is activated, shown again, or the mouse
    // moves over it while active. An unseen banner stays, however long that takes.
    BannerSeen = false;
    BannerTime = now;
    ChooseBanner();
}

void TDownloadProgressForm::ChooseBanner()
{
    TBannerList *banners = mainForm.Banners();
    if (!banners || !FileData)
        return;
    // The banner is chosen by the file's extension, so "archive.tar.gz" asks for "gz". Before the
    // record has a full file name, the one it derives is used. The returned link is kept for a
    // later click on the banner.
    const QString target = FileData->FileName.isEmpty() ? FileData->GetFileName() : FileData->FileName;
    BannerLink = banners->ShowBanner(BannerImage, QFileInfo(target).suffix(), BannerGIFAnimator);
}

// Only web addresses leave the program from here; without a link the portal's news stand in.
void TDownloadProgressForm::BannerImageClick()
{
    const TUpdateScope scope(UpdateDepth);
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    const QString link = BannerLink.isEmpty() ? window->AddLanguageParam(PortalSite().PortalNewsURL) : BannerLink;
    // The scheme is compared exactly, so an empty link or one of another kind does nothing. QUrl
    // gives schemes in lower case.
    const QString scheme = QUrl(link).scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        ShellOpen(this, link, QString());
}

// The desktop shows no progress on a window's taskbar entry.
void TDownloadProgressForm::SyncTaskbarProgress()
{
    const TUpdateScope scope(UpdateDepth);
}

// --- Painting and input ---

void TDownloadProgressForm::paintResumeImage()
{
    if (ResumeImageIndex < 0)
        return;
    // Paints directly on ResumePaintBox, so it may run only from that widget's paint event. A skin
    // without the picture gets a tick for index 0 and a cross for the other one.
    const QPixmap image =
        skinPixmap(this, skinList(&TSkinImages::ResumeSupportImageList), ResumeImageIndex,
                   ResumeImageIndex == 0 ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton);
    QPainter(ResumePaintBox).drawPixmap(0, 0, image);
}

bool TDownloadProgressForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Plain widgets stand in for the two painted areas; returning true keeps their own painting
    // from following ours.
    if (watched == SIPaintBox && type == QEvent::Paint) {
        QPainter(SIPaintBox).drawImage(0, 0, MapCanvas);
        return true;
    }
    if (watched == ResumePaintBox && type == QEvent::Paint) {
        paintResumeImage();
        return true;
    }
    if (type == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key that handleKey uses never reaches the edit field; one it declines goes on to the
        // widget as usual.
        return handleKey(key->key(), key->modifiers());
    }
    if (watched == CommentMemo && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The memo keeps the window's focus while another window or a menu is active.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            type == QEvent::FocusIn ? CommentMemoEnter() : CommentMemoExit();
        // The memo still has to process the change itself, for its cursor and selection, so the
        // event is passed on.
        return false;
    }
    auto *label = qobject_cast<QLabel *>(watched);
    const bool opinion = watched == OpinionLabel || watched == OpinionImage;
    const bool additional = watched == AdditionalLabel || watched == AdditionalImage;
    if ((opinion || additional) && (type == QEvent::Enter || type == QEvent::Leave)) {
        // Entering the picture changes nothing; only a text label is underlined.
        if (label == OpinionLabel || label == AdditionalLabel)
            setLinkUnderlined(label, type == QEvent::Enter);
        return false;
    }
    if ((opinion || additional) && type == QEvent::MouseButtonRelease) {
        // The links are plain labels, so the button's release acts as their click. The additional
        // menu opens at the lower left corner of its text, even when the picture was clicked.
        if (opinion)
            OpinionLabelClick();
        else
            AdditionalPopupMenu->popup(AdditionalLabel->mapToGlobal(QPoint(0, AdditionalLabel->height())));
        return true;
    }
    if (watched == FormPanel && type == QEvent::MouseButtonPress) {
        FormPanelClick();
        return false;
    }
    const bool banner = watched == BannerImage || watched == BannerGIFAnimator;
    // Moves count only while the window is active, and the event is not used up here.
    if (type == QEvent::MouseMove && (banner || watched == FormPanel) && isActiveWindow())
        BannerSeen = true;
    if (banner && type == QEvent::MouseButtonRelease) {
        BannerImageClick();
        return true;
    }
    if (watched == SIPaintBox && type == QEvent::MouseButtonPress) {
        SIPaintBoxClick(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDownloadProgressForm::keyPressEvent(QKeyEvent *event)
{
    // Receives the keys of controls that the filter does not watch, such as the buttons, so the
    // shortcuts work wherever the focus is.
    if (!handleKey(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

bool TDownloadProgressForm::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only these three modifiers are compared. Enter on the number pad also carries a keypad flag,
    // which would otherwise make the exact comparison with Ctrl fail.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape && held == Qt::NoModifier) {
        const TUpdateScope scope(UpdateDepth);
        // Goes through closeEvent, so Escape keeps a comment being edited and does not discard it.
        close();
        return true;
    }
    if (key == Qt::Key_C && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The key counts as handled even without a record, so it does not fall through to the edit
        // field. It copies the record's URL itself, while the menu items ask for GetCopyURL.
        if (FileData)
            copyURLWithComment(FileData->URL);
        return true;
    }
    QWidget *focused = focusWidget();
    // Copying from the two text fields is taken over here, so that the main form also learns what
    // the program put on the clipboard.
    if (key == Qt::Key_C && held == Qt::ControlModifier && (focused == UrlLabel || focused == CommentMemo)) {
        copySelection(focused);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::ControlModifier) {
        // Ctrl+Enter finishes the comment: the focus moves to the pause button, and the memo's
        // focus change stores the text.
        FormPanelClick();
        return true;
    }
    if (key == Qt::Key_Backspace && held == Qt::AltModifier && focused == CommentMemo) {
        CommentMemo->undo();
        return true;
    }
    return false;
}

void TDownloadProgressForm::copyURLWithComment(const QString &url)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    // FileData must not be null here; both callers check it. The clipboard gets "url comment", or
    // the address alone when there is no comment, while the main form is told only the address.
    const QString &comment = FileData->Comment;
    window->SetClipboardText(comment.isEmpty() ? url : url + u' ' + comment);
    mainForm.SetOwnClipboardText(url);
}

void TDownloadProgressForm::copySelection(QWidget *edit)
{
    // Qt separates the lines of a memo's selection with a paragraph mark, which other programs may
    // not read as a line break, so it becomes LF.
    const QString selected = edit == UrlLabel ? UrlLabel->selectedText()
                                              : CommentMemo->textCursor().selectedText().replace(
                                                    QChar::ParagraphSeparator, u'\n');
    IMainWindowServices *window = AppMainWindow();
    // An empty selection leaves the clipboard as it was.
    if (selected.isEmpty() || !window)
        return;
    window->SetClipboardText(selected);
    mainForm.SetOwnClipboardText(selected);
}

void TDownloadProgressForm::setLinkUnderlined(QLabel *label, bool underlined)
{
    QFont linkFont = label->font();
    linkFont.setUnderline(underlined);
    label->setFont(linkFont);
}

// --- Comment ---

void TDownloadProgressForm::showMemoColours(bool editing)
{
    // The local copy hides the window's palette function, hence the this-> below. At rest the memo
    // takes the window's button colour and disabled text; while editing it is black on white,
    // whatever the colour scheme.
    QPalette palette = CommentMemo->palette();
    palette.setColor(QPalette::Base, editing ? QColor(Qt::white) : this->palette().color(QPalette::Button));
    palette.setColor(QPalette::Text, editing ? QColor(Qt::black) : this->palette().color(QPalette::Disabled, QPalette::Text));
    CommentMemo->setPalette(palette);
    // At rest the comment is part of the window: no empty box, only a hint where there is no comment.
    CommentMemo->setFrameShape(editing ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TDownloadProgressForm::CommentMemoEnter()
{
    showMemoColours(true);
    CommentMemo->setToolTip(EditCommentHint);
}

void TDownloadProgressForm::CommentMemoExit()
{
    const TUpdateScope scope(UpdateDepth);
    showMemoColours(false);
    // The tooltip follows the typed text at once, while storeChangedComment decides whether the
    // record needs changing.
    const QString comment = CommentMemo->toPlainText();
    CommentMemo->setToolTip(comment.isEmpty() ? EmptyCommentHint : comment);
    storeChangedComment();
}

// The memo shows line breaks as LF; a stored CR LF is the same comment.
void TDownloadProgressForm::storeChangedComment()
{
    if (!FileData)
        return;
    const QString comment = CommentMemo->toPlainText();
    // replace works in place, so a copy is converted and the record's text stays as it is. A
    // stored "a", CR LF, "b" equals the memo's "a", LF, "b", and merely visiting the field does
    // not mark the list as changed.
    if (comment == QString(FileData->Comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
        return;
    FileData->Comment = comment;
    // A comment typed here must reach the list file like any other change.
    if (FileData->List)
        FileData->List->MarkModified();
    // The row in the main window may show the comment too, so it is refreshed by the record's
    // index.
    if (IMainWindowServices *window = AppMainWindow())
        window->UpdateDownloadRow(FileData->RowIndex, false);
}

void TDownloadProgressForm::SIPaintBoxClick(const QPoint &globalPos)
{
    const TUpdateScope scope(UpdateDepth);
    if (QMenu *menu = mainForm.SectionMapMenu())
        menu->popup(globalPos);
}

void TDownloadProgressForm::FormPanelClick()
{
    // Does nothing unless the memo has the focus. The reason given is neither a window change nor
    // a popup, so the event filter treats the move as the end of editing.
    if (focusWidget() == CommentMemo)
        PauseResumeButton->setFocus(Qt::OtherFocusReason);
}

// --- Buttons ---

void TDownloadProgressForm::PauseResumeButtonClick()
{
    const TUpdateScope scope(UpdateDepth);
    // Disabled before the record acts, so that a second click cannot toggle again before the
    // outcome is known. SetState enables the button when the next state comes.
    PauseResumeButton->setEnabled(false);
    if (FileData)
        FileData->TogglePause();
}

void TDownloadProgressForm::PropertiesSpeedButtonClick()
{
    const TUpdateScope scope(UpdateDepth);
    // The properties open in a window that the add windows already hold, without blocking this
    // one. If that window does not exist, the click does nothing.
    TFileInfoForm *window = mainForm.AddWindows().StartUpWindow;
    if (!FileData || !window)
        return;
    TAddRequest request;
    request.DownloadData = FileData;
    request.Modeless = true;
    window->Execute(request);
}

void TDownloadProgressForm::PlaySpeedButtonClick()
{
    const TUpdateScope scope(UpdateDepth);
    QString caption;
    if (FileData)
        mainForm.PreviewDownload(FileData->ID, caption, false);
}

void TDownloadProgressForm::OpinionLabelClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (FileData)
        mainForm.OpenReadCommentsPage(FileData->ID);
}

// --- Additional menu ---

void TDownloadProgressForm::AdditionalPopupMenuPopup()
{
    const TUpdateScope scope(UpdateDepth);
    CopyURLDescriptionMenuItem->setEnabled(!CommentMemo->toPlainText().isEmpty());
    // The play button is brought up to date first, because the menu item below copies its
    // visibility, state and text.
    UpdatePlayButton();
    // isVisibleTo asks whether the button itself is hidden, and does not depend on whether the
    // window is on the screen at the moment.
    PreviewMenuItem->setVisible(PlaySpeedButton->isVisibleTo(this));
    PreviewMenuItem->setEnabled(PlaySpeedButton->isEnabled());
    if (PlaySpeedButton->isVisibleTo(this))
        PreviewMenuItem->setText(PlaySpeedButton->text());
    const bool logged = FileData && !FileData->LogList.Items.empty();
    ShowLogMenuItem->setEnabled(logged);
    SaveFullLogToFileMenuItem->setEnabled(logged);
    SheduleMenuItem->setChecked(FileData && FileData->Sheduled != 0);
    const TZIP *zip = FileData ? FileData->ZIP.get() : nullptr;
    // The preview item is for an archive of which only a part is chosen; it is hidden and not
    // merely disabled otherwise.
    const bool partialZip = zip && zip->IsPartial();
    PreviewZIPMenuItem->setVisible(partialZip);
    PreviewZIPMenuItem->setEnabled(partialZip);
    // The contents can be fetched for a name ending in ".zip" in any case, such as "Photos.ZIP",
    // unless resuming is ruled out or a file name is still pending. A ZIP already read must also
    // allow its members to be selected.
    const bool zipContents = FileData && FileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) &&
                             FileData->ResumeMode != ResumeNotSupported && FileData->PendingFileName.isEmpty() &&
                             (!zip || zip->CanSelectMembers());
    GetZIPContentsMenuItem->setVisible(zipContents);
    GetZIPContentsMenuItem->setEnabled(zipContents);
    // Its captions come from several menus of the main window, most without a letter of their own.
    TActionTexts::GiveAccessLetters(*AdditionalPopupMenu);
}

void TDownloadProgressForm::CopyURLMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    IMainWindowServices *window = AppMainWindow();
    if (!FileData || !window)
        return;
    // GetCopyURL may give a different address from the URL field; the same text goes to the
    // clipboard and to the main form.
    const QString url = FileData->GetCopyURL(true);
    window->SetClipboardText(url);
    mainForm.SetOwnClipboardText(url);
}

void TDownloadProgressForm::CopyURLDescriptionMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (FileData)
        copyURLWithComment(FileData->GetCopyURL(true));
}

void TDownloadProgressForm::DeleteMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    IMainWindowServices *window = AppMainWindow();
    if (!FileData || !window)
        return;
    // Holding Ctrl or Shift while choosing the item asks for the file to be deleted as well, and
    // the question's text changes to say so.
    const bool withFile = CtrlDown() || ShiftDown();
    // Set before the question is asked, and taken back when the answer is anything but Yes, so
    // that a refusal does not leave it on for a later deletion.
    mainForm.SetPendingDeleteWithFiles(withFile);
    TProgrammOptions &options = mainForm.Options();
    if (options.IAskWhenDelete) {
        TMessageBox box;
        box.Icon = MessageBoxQuestion;
        box.Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054);
        box.Text = mainForm.LanguageText(TLanguageSection::UserMessages, withFile ? 14091 : 14080);
        box.CountdownSeconds = 30;
        box.Buttons = QStringLiteral("YES NO");
        box.DefaultButton = QStringLiteral("YES");
        box.Owner = this;
        const QString dontAsk = mainForm.LanguageText(TLanguageSection::UserMessages, 14082);
        if (window->ShowMessageBoxDontAsk(box, dontAsk, options.IAskWhenDelete, true) != MessageBoxYes) {
            mainForm.SetPendingDeleteWithFiles(false);
            return;
        }
    }
    // The record is passed on by its ID and not deleted here, as this method and the closing of
    // the window still use it. With the question turned off, this is reached straight away.
    mainForm.AddPendingDeleteID(FileData->ID);
    close();
}

void TDownloadProgressForm::SheduleMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    // The list does the toggling by ID; the tick itself is read from the record each time the menu
    // opens.
    if (FileData && FileData->List)
        FileData->List->ToggleScheduled(FileData->ID);
}

void TDownloadProgressForm::PreviewZIPMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (IMainWindowServices *window = AppMainWindow(); window && FileData)
        window->ShowZipContents(FileData);
}

void TDownloadProgressForm::GetZIPContentsMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (FileData)
        mainForm.ConfirmDownloadWholeFile(FileData);
}

void TDownloadProgressForm::FindMirrorsMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (FileData)
        mainForm.OpenFindMirrorsPage(FileData->ID);
}

void TDownloadProgressForm::ShowLogMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (FileData)
        mainForm.ShowDownloadLog(FileData->ID);
}

void TDownloadProgressForm::SaveFullLogToFileMenuItemClick()
{
    const TUpdateScope scope(UpdateDepth);
    if (!FileData)
        return;
    // The extension is added to the whole name, so the log of "setup.exe" is proposed as
    // "setup.exe.log" and cannot take the download's own name.
    mainForm.SaveLogToFile(FileData->LogList, FileData->GetFileName() + QStringLiteral(".log"));
}
