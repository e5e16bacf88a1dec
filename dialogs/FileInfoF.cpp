/*
 * Runs the window where the address, category, folder, comment, name, mirrors and proxy of a
 * download are entered or changed. The controls are built in code first and get their texts from
 * ApplyLanguage; the event filters and signals then route user input to the handler methods. A
 * typed address can choose a category, the category brings its folder, and the folder in turn sets
 * the save button's state and the longest file name. Because signals for user input stay silent
 * when code changes a control, methods that set a category or folder call the change handler
 * themselves. Small tag members carry state between handlers, such as the blink position or the
 * category remembered around a nested dialog. Closing passes through done, which stops the timers
 * and stores the size before the window hides.
 */
#include "dialogs/FileInfoF.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/SettingBoxes.h"
#include "dialogs/VideoChoices.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/PortalSite.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "integration/LinkDropTarget.h"
#include "integration/MyDropTarget.h"
#include "widgets/HandOverValues.h"
#include "widgets/IMainForm.h"
#include "widgets/QualityTable.h"
#include "widgets/SkinImages.h"
#include "widgets/SkinGlyphs.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int fileInfoFResultApplied = 1;
// Cancel is 2, while QDialog's own Rejected is 0, so a result of this window must be compared with
// these constants and not tested as true or false.
constexpr int fileInfoFResultCancel = 2;
constexpr int fileInfoFMessageSeconds = 30;
constexpr int defaultFolderSeconds = 60;
constexpr int blinkInterval = 500;
// The upper bound for the name field; limitNameLength may set a smaller one when the folder path
// is long.
constexpr int nameMaxLength = 200;
// Put into MigTimerTag at closing. It lies outside the ticks 1 to 30 that a blink uses, and
// StartBlink overwrites it before the timer runs again.
constexpr int stoppedOnClose = 2000;
constexpr int probeTick = 1000;

// Files of these types are named in the caption of a new download.
const QString captionExtensions = QStringLiteral(
    "EXE COM MSI XPI ZIP Z 7Z GZ LZH GZIP TAR ACE ISO JAR BZ2 WBA CAB RAR ARJ MP3 WMA OGG RM MID MIDI WAV AVI "
    "MPG MPEG QT WMV MOV VOB ASF 3GP MP4 MKV PDF DOC XLS CHM PDB RTF TXT MHT JPG GIF");

// Holds "yes" for an open panel and an empty text for a closed one; reading tests for emptiness
// alone.
const QString panelOpenedSetting = QStringLiteral("AddURLFormOpened");
const QString fileInfoFWidthSetting = QStringLiteral("AddURLFormWidth");
const QString fileInfoFHeightSetting = QStringLiteral("AddURLFormHeight");
// The window's outer height with the panel open is at most this.
constexpr int maxOpenHeight = 800;

// Rounds half to even, as the sizes were always rounded.
int scaled(int ppi, double size)
{
    // nearbyint follows the current rounding mode, which by default takes a half to the even
    // neighbour: 475 at 144 ppi is 712.5 and gives 712, while 391 at 120 ppi is 488.75 and gives
    // 489.
    return int(std::nearbyint(ppi / 96.0 * size));
}

// A missing or non-numeric setting yields the fallback, while a stored 0 counts as a value.
// FormClose passes -1 as the fallback to recognise that no height has been stored yet.
int storedSize(const QString &name, int fallback)
{
    bool ok = false;
    const int size = AppSettingsStore().ReadSetting(name).toInt(&ok);
    return ok ? size : fallback;
}

QToolButton *actionButton(QWidget *parent, QAction *action)
{
    auto *button = new QToolButton(parent);
    // The button takes its text, icon, hint and enabled state from the action and follows later
    // changes, so ApplyLanguage sets texts on the actions and leaves the buttons alone.
    button->setDefaultAction(action);
    return button;
}

// Keeps the entry that was chosen while the texts of a fixed list change.
void setItemTexts(QComboBox *box, const QStringList &texts)
{
    // Read before clear, which resets the index. The choice is restored by position, so new texts
    // must keep the order and number of the old ones. On the first call the box is empty, the
    // index is -1, and no entry is chosen afterwards.
    const int chosen = box->currentIndex();
    box->clear();
    box->addItems(texts);
    box->setCurrentIndex(chosen);
}

// Tells whether the mouse is over the watched widget.
class HoverFilter final : public QObject
{
public:
    HoverFilter(QObject *parent, std::function<void(bool)> onHover) : QObject(parent), onHover(std::move(onHover)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            onHover(event->type() == QEvent::Enter);
        // The event is passed on, so the widget still does its own enter and leave handling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> onHover;
};

// A printable key typed into the watched widget goes to onTyped instead.
class TypeAheadFilter final : public QObject
{
public:
    TypeAheadFilter(QObject *parent, std::function<void(QChar)> onTyped) : QObject(parent), onTyped(std::move(onTyped))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Cursor keys have no text, control keys have an unprintable one, and a character outside
        // the basic plane has two units. These and the space return false and stay with the
        // widget, so its keyboard control keeps working.
        if (text.size() != 1 || !text.front().isPrint() || text.front().isSpace())
            return false;
        onTyped(text.front());
        // The key is consumed; otherwise the widget's own search by letter would run as well and
        // move the selection a second time.
        return true;
    }

private:
    std::function<void(QChar)> onTyped;
};

// Calls back when the watched widget gains the focus, before the widget itself handles the event,
// and then lets the event through.
class FocusInFilter final : public QObject
{
public:
    FocusInFilter(QObject *parent, std::function<void()> onFocus) : QObject(parent), onFocus(std::move(onFocus)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            onFocus();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onFocus;
};

// The focus moved to another control of the window: not to a popup, nor with the window's deactivation.
class FocusOutFilter final : public QObject
{
public:
    FocusOutFilter(QObject *parent, std::function<void()> onLeave) : QObject(parent), onLeave(std::move(onLeave)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Opening the drop-down list gives the popup reason and switching to another window
            // gives the active window reason. Without this test the leaving code would run while
            // the user is still busy with the field.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                onLeave();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onLeave;
};

// A click on the label or image that opens and closes the lower panel.
class ClickFilter final : public QObject
{
public:
    // The URL, video and size labels use this filter too. Whether a click counts there is decided
    // in the callback, not here.
    ClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            onClick();
            // A left release ends here even when the callback does nothing with it; other buttons
            // and the press itself reach the widget.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick;
};

} // namespace

// The order matters: buildControls creates the widgets that FormCreate then attaches drop targets
// to and hides. The window has no parent and stays on top, so dialogs it opens have to be placed
// above it or it has to hide meanwhile.
TFileInfoForm::TFileInfoForm(IMainForm &mainForm)
    : QDialog(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), mainForm(mainForm)
{
    setObjectName(QStringLiteral("FileInfoForm"));
    setSizeGripEnabled(true);
    buildControls();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
    FormCreate();
}

TFileInfoForm::~TFileInfoForm()
{
    // The destructor body runs before QObject deletes the child widgets, so the drop targets are
    // released while the controls they are attached to still exist.
    FormDestroy();
}

void TFileInfoForm::FormCreate()
{
    OptionsText.clear();
    Closed = false;
    CommentDropTarget =
        TMyDropTarget::Create(CommentEdit, [this](const TMyDragDropInfo &drop) { CommentDrop(drop); });
    MirrorDropTarget = TLinkDropTarget::Create(
        MirrorsListView, [this](const TDragDropInfo &drop) { MirrorDrop(drop); }, false);
    DroppedMirrorURL.clear();
    MayTakeMusicCategory = false;
    // The second argument says that this is no closing by the user. Without it setLowerPanel could
    // take the height of the window, which has not been sized yet, for the height to remember with
    // the panel open.
    setLowerPanel(false, true);
}

void TFileInfoForm::FormDestroy()
{
    CommentDropTarget->RevokeAndFree();
    MirrorDropTarget->RevokeAndFree();
}

void TFileInfoForm::buildControls()
{
    OKAction = NewNamed<QAction>(this, "OKAction");
    connect(OKAction, &QAction::triggered, this, &TFileInfoForm::OKActionExecute);
    MigTimer = NewNamed<QTimer>(nullptr, "MigTimer");
    MigTimer->setParent(this);
    // A blink run lasts ten ticks, so 500 ms each make it five seconds long.
    MigTimer->setInterval(blinkInterval);
    connect(MigTimer, &QTimer::timeout, this, &TFileInfoForm::MigTimerTimer);
    ThreadedTimer = NewNamed<QTimer>(nullptr, "ThreadedTimer");
    ThreadedTimer->setParent(this);
    ThreadedTimer->setInterval(probeTick);
    connect(ThreadedTimer, &QTimer::timeout, this, &TFileInfoForm::ThreadedTimerTimer);

    // Created before the three tab methods, since they use it as the parent of their pages and add
    // the pages to it.
    AdditionalPageControl = NewNamed<QTabWidget>(this, "AdditionalPageControl");
    buildGeneralTab();
    buildMirrorsTab();
    buildMoreTab();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildUpperPart(), 1);
    layout->addWidget(AdditionalPageControl, 1);
    // The handlers are connected last, when the upper part and the three tabs exist.
    connectFieldHandlers();
    connectMirrorHandlers();
}

QWidget *TFileInfoForm::buildUpperPart()
{
    auto *upper = new QWidget(this);
    URLImage = NewNamed<QLabel>(upper, "URLImage");
    URLLabel = NewNamed<QLabel>(upper, "URLLabel");
    VideoLabel = NewNamed<QLabel>(upper, "VideoLabel");
    VideoLabel->hide();
    VideoBevel = NewNamed<QFrame>(upper, "VideoBevel");
    VideoBevel->setFrameShape(QFrame::VLine);
    VideoBevel->setFrameShadow(QFrame::Sunken);
    VideoBevel->hide();
    // Both labels lead to the same method, which is not told which one was clicked. The two flags,
    // read at the moment of the click, decide which label reacts.
    URLLabel->installEventFilter(new ClickFilter(this, [this] {
        if (URLLabelClickable)
            VideoURLLabelClick();
    }));
    VideoLabel->installEventFilter(new ClickFilter(this, [this] {
        if (VideoLabelClickable)
            VideoURLLabelClick();
    }));
    SizeLabel = NewNamed<QLabel>(upper, "SizeLabel");
    SizeLabel->hide();
    SizeLabel->installEventFilter(new ClickFilter(this, [this] { SizeLabelMouseUp(); }));
    URLComboBox = NewNamed<QComboBox>(upper, "URLComboBox");
    URLComboBox->setEditable(true);
    // Pressing Enter in the field would otherwise add the typed text to the list.
    URLComboBox->setInsertPolicy(QComboBox::NoInsert);
    URLComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textEdited comes from typing and not from setEditText, so code may fill in an address
    // without being taken for the user.
    connect(URLComboBox->lineEdit(), &QLineEdit::textEdited, this, &TFileInfoForm::URLComboBoxEdited);
    connect(URLComboBox, &QComboBox::activated, this, &TFileInfoForm::URLComboBoxSelect);
    URLComboBox->installEventFilter(new FocusOutFilter(this, [this] { URLComboBoxExit(); }));

    CategoryLabel = NewNamed<QLabel>(upper, "CategoryLabel");
    CategoryComboBoxEx = NewNamed<QComboBox>(upper, "CategoryComboBoxEx");
    CategoryComboBoxEx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MakeCategoryBox(CategoryComboBoxEx);
    // activated comes from a choice by the user and not from setCurrentIndex. Code that selects a
    // category therefore calls CategoryComboBoxExChange itself, with false, so that the choice is
    // not recorded as the user's.
    connect(CategoryComboBoxEx, &QComboBox::activated, this, [this] { CategoryComboBoxExChange(true); });
    CategorySpeedButton = NewNamed<QToolButton>(upper, "CategorySpeedButton");
    CategoryPopupMenu = NewNamed<QMenu>(this, "CategoryPopupMenu");
    EditCategoryMenuItem = CategoryPopupMenu->addAction(QString());
    EditCategoryMenuItem->setObjectName(QStringLiteral("EditCategoryMenuItem"));
    AddCategoryMenuItem = CategoryPopupMenu->addAction(QString());
    AddCategoryMenuItem->setObjectName(QStringLiteral("AddCategoryMenuItem"));
    UseSetLastCategoryFolderAsDefaultAction =
        NewNamed<QAction>(this, "UseSetLastCategoryFolderAsDefaultAction");
    UseSetLastCategoryFolderAsDefaultAction->setCheckable(true);
    CategoryPopupMenu->addAction(UseSetLastCategoryFolderAsDefaultAction);
    CategorySpeedButton->setMenu(CategoryPopupMenu);
    CategorySpeedButton->setPopupMode(QToolButton::InstantPopup);
    // The menu entry's state depends on the selected category and the options, both of which can
    // change while the window is open, so it is refreshed before the menu is shown.
    connect(CategoryPopupMenu, &QMenu::aboutToShow, this,
            &TFileInfoForm::UseSetLastCategoryFolderAsDefaultActionUpdate);
    connect(EditCategoryMenuItem, &QAction::triggered, this, &TFileInfoForm::EditCategorySpeedButtonClick);
    connect(AddCategoryMenuItem, &QAction::triggered, this, &TFileInfoForm::AddCategorySpeedButtonClick);
    // triggered, unlike toggled, is not sent by setChecked. The refresh above and the taking back
    // of a declined choice therefore do not call the handler again.
    connect(UseSetLastCategoryFolderAsDefaultAction, &QAction::triggered, this,
            &TFileInfoForm::UseSetLastCategoryFolderAsDefaultActionExecute);
    CategoryComboBoxEx->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CategoryComboBoxEx, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { CategoryPopupMenu->popup(CategoryComboBoxEx->mapToGlobal(at)); });
    CategoryComboBoxEx->installEventFilter(new TypeAheadFilter(this, [this](QChar typed) {
        CategoryComboBoxExKeyPress(typed);
    }));
    // Until the skins bring the program's own pictures: the desktop theme's icon, else its short text.
    CategorySpeedButton->setIcon(QIcon::fromTheme(QStringLiteral("document-properties")));

    VideoQualityComboBox = NewNamed<QComboBox>(upper, "VideoQualityComboBox");
    const QStringList qualities = VideoQualityCaptions();
    // The entry carries the quality code as its data, so readers can take the code from the entry
    // and need not rely on its position.
    for (int index = 0; index < qualities.size(); ++index)
        VideoQualityComboBox->addItem(qualities.at(index), QualityIndexToCode(index));
    connect(VideoQualityComboBox, &QComboBox::activated, this, [this] { VideoQualityComboBoxChange(true); });
    InfoYTEdit = NewNamed<QLineEdit>(upper, "InfoYTEdit");
    InfoYTEdit->setReadOnly(true);
    VideoListSpeedButton = NewNamed<QToolButton>(upper, "VideoListSpeedButton");
    VideoListSpeedButton->setArrowType(Qt::DownArrow);
    connect(VideoListSpeedButton, &QToolButton::clicked, this, &TFileInfoForm::VideoListSpeedButtonClick);
    VideoListPopupMenu = NewNamed<QMenu>(this, "VideoListPopupMenu");
    // A QMenu does not show the hints of its entries unless told to.
    VideoListPopupMenu->setToolTipsVisible(true);
    // One connection on the menu serves its entries, including those added later.
    connect(VideoListPopupMenu, &QMenu::triggered, this, &TFileInfoForm::VideoFormatItemClick);
    // These controls share the row with the category box and start hidden.
    hideVideoControls();

    SaveToLabel = NewNamed<QLabel>(upper, "SaveToLabel");
    SaveToComboBox = NewNamed<QComboBox>(upper, "SaveToComboBox");
    SaveToComboBox->setEditable(true);
    SaveToComboBox->setInsertPolicy(QComboBox::NoInsert);
    SaveToComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Typing and choosing from the list lead to the same handler, which reads the text from the
    // box and needs no argument.
    connect(SaveToComboBox->lineEdit(), &QLineEdit::textEdited, this, &TFileInfoForm::SaveToComboBoxChange);
    connect(SaveToComboBox, &QComboBox::activated, this, &TFileInfoForm::SaveToComboBoxChange);
    ChangeDirSpeedButton = NewNamed<QPushButton>(upper, "ChangeDirSpeedButton");
    // A push button in a QDialog is auto-default unless told otherwise and would take over the
    // Enter key while it has the focus. Switching this off keeps Enter with StartSpeedButton.
    ChangeDirSpeedButton->setAutoDefault(false);
    connect(ChangeDirSpeedButton, &QPushButton::clicked, this, &TFileInfoForm::ChangeDirSpeedButtonClick);
    SetAsDefaultFolderSpeedButton = NewNamed<QToolButton>(upper, "SetAsDefaultFolderSpeedButton");
    // Until the skins bring the program's own pictures.
    SetAsDefaultFolderSpeedButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(SetAsDefaultFolderSpeedButton, &QToolButton::clicked, this,
            &TFileInfoForm::SetAsDefaultFolderSpeedButtonClick);
    SaveToComboBox->lineEdit()->installEventFilter(
        new FocusInFilter(this, [this] { SaveToComboBoxEnter(); }));

    CommentLabel = NewNamed<QLabel>(upper, "CommentLabel");
    CommentEdit = NewNamed<QPlainTextEdit>(upper, "CommentEdit");
    // Tab moves on to the next control, as in the single-line fields, and puts no tab character
    // into the comment.
    CommentEdit->setTabChangesFocus(true);

    StartSpeedButton = NewNamed<QPushButton>(upper, "StartSpeedButton");
    StartSpeedButton->setDefault(true);
    // The button goes through the action, so a click and the action itself end in the same
    // OKActionExecute.
    connect(StartSpeedButton, &QPushButton::clicked, OKAction, &QAction::trigger);
    LaterSpeedButton = NewNamed<QPushButton>(upper, "LaterSpeedButton");
    LaterSpeedButton->setAutoDefault(false);
    connect(LaterSpeedButton, &QPushButton::clicked, this, &TFileInfoForm::LaterSpeedButtonClick);
    AdditionalImage = NewNamed<QLabel>(upper, "AdditionalImage");
    AdditionalLabel = NewNamed<QLabel>(upper, "AdditionalLabel");
    AdditionalLabel->setCursor(Qt::PointingHandCursor);
    // One filter object watches both the label and the image, so a click on either toggles the
    // panel.
    auto *panelClick = new ClickFilter(this, [this] { AdvSpeedButtonClick(TPanelRequest::Toggle); });
    AdditionalLabel->installEventFilter(panelClick);
    AdditionalLabel->installEventFilter(new HoverFilter(this, [this](bool over) {
        over ? AdditionalLabelMouseEnter() : AdditionalLabelMouseLeave();
    }));
    AdditionalImage->installEventFilter(panelClick);

    auto *grid = new QGridLayout(upper);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QHBoxLayout;
    const int labelGap = qRound(logicalDpiX() / 96.0 * 5);
    // The gap is 5 pixels at 96 dpi and 8 at 144 dpi, where 7.5 is rounded up. Spacings are layout
    // items of their own and stay in place while the video label and its line are hidden.
    labels->setSpacing(0);
    labels->addWidget(URLImage);
    labels->addSpacing(labelGap);
    labels->addWidget(URLLabel);
    labels->addSpacing(labelGap);
    labels->addWidget(VideoBevel);
    labels->addSpacing(labelGap);
    labels->addWidget(VideoLabel);
    labels->addStretch(1);
    labels->addWidget(SizeLabel);
    grid->addLayout(labels, 0, 0, 1, 2);
    grid->addWidget(URLComboBox, 1, 0, 1, 2);
    auto *category = new QHBoxLayout;
    category->addWidget(CategoryComboBoxEx, 1);
    category->addWidget(CategorySpeedButton);
    category->addWidget(VideoQualityComboBox);
    category->addWidget(InfoYTEdit, 1);
    category->addWidget(VideoListSpeedButton);
    grid->addWidget(CategoryLabel, 2, 0);
    grid->addLayout(category, 2, 1);
    auto *folder = new QHBoxLayout;
    folder->addWidget(SaveToComboBox, 1);
    folder->addWidget(ChangeDirSpeedButton);
    folder->addWidget(SetAsDefaultFolderSpeedButton);
    grid->addWidget(SaveToLabel, 3, 0);
    grid->addLayout(folder, 3, 1);
    grid->addWidget(CommentLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(CommentEdit, 4, 1);
    // The comment's row takes the height that is gained when the window grows; the other rows keep
    // theirs.
    grid->setRowStretch(4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AdditionalImage);
    buttons->addWidget(AdditionalLabel);
    buttons->addStretch(1);
    buttons->addWidget(StartSpeedButton);
    buttons->addWidget(LaterSpeedButton);
    grid->addLayout(buttons, 5, 0, 1, 2);
    return upper;
}

void TFileInfoForm::buildGeneralTab()
{
    GeneralTabSheet = NewNamed<QWidget>(AdditionalPageControl, "GeneralTabSheet");
    NameLabel = NewNamed<QLabel>(GeneralTabSheet, "NameLabel");
    NameEdit = NewNamed<QLineEdit>(GeneralTabSheet, "NameEdit");
    NameEdit->setMaxLength(nameMaxLength);
    LoginCheckBox = NewNamed<QCheckBox>(GeneralTabSheet, "LoginCheckBox");
    UserLabel = NewNamed<QLabel>(GeneralTabSheet, "UserLabel");
    UserEdit = NewNamed<QLineEdit>(GeneralTabSheet, "UserEdit");
    PasswordLabel = NewNamed<QLabel>(GeneralTabSheet, "PasswordLabel");
    PasswordEdit = NewNamed<QLineEdit>(GeneralTabSheet, "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    UseMaxSectionsCheckBox = NewNamed<QCheckBox>(GeneralTabSheet, "UseMaxSectionsCheckBox");
    MaxSectionsComboBox = NewNamed<QComboBox>(GeneralTabSheet, "MaxSectionsComboBox");
    // The entries run from 1 to 8, so the index is the number of sections less one.
    for (int sections = 1; sections <= 8; ++sections)
        MaxSectionsComboBox->addItem(QString::number(sections));
    UseAutoGetSizeCheckBox = NewNamed<QCheckBox>(GeneralTabSheet, "UseAutoGetSizeCheckBox");
    LocalUseZIPCheckBox = NewNamed<QCheckBox>(GeneralTabSheet, "LocalUseZIPCheckBox");
    RefererLabel = NewNamed<QLabel>(GeneralTabSheet, "RefererLabel");
    RefererEdit = NewNamed<QLineEdit>(GeneralTabSheet, "RefererEdit");
    PriorityLabel = NewNamed<QLabel>(GeneralTabSheet, "PriorityLabel");
    // Stays empty here; ApplyLanguage puts in the entries.
    PriorityComboBox = NewNamed<QComboBox>(GeneralTabSheet, "PriorityComboBox");

    auto *grid = new QGridLayout(GeneralTabSheet);
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(NameEdit, 0, 1, 1, 3);
    grid->addWidget(LoginCheckBox, 1, 0, 1, 4);
    grid->addWidget(UserLabel, 2, 0);
    grid->addWidget(UserEdit, 2, 1);
    grid->addWidget(PasswordLabel, 2, 2);
    grid->addWidget(PasswordEdit, 2, 3);
    grid->addWidget(UseMaxSectionsCheckBox, 3, 0, 1, 3);
    grid->addWidget(MaxSectionsComboBox, 3, 3);
    grid->addWidget(UseAutoGetSizeCheckBox, 4, 0, 1, 4);
    grid->addWidget(LocalUseZIPCheckBox, 5, 0, 1, 4);
    grid->addWidget(RefererLabel, 6, 0);
    grid->addWidget(RefererEdit, 6, 1, 1, 3);
    grid->addWidget(PriorityLabel, 7, 0);
    grid->addWidget(PriorityComboBox, 7, 1);
    // An empty row below the last control takes the spare height, which keeps the rows above
    // together at the top.
    grid->setRowStretch(8, 1);
    // Tabs are added without a caption. ApplyLanguage finds them through their page widgets, so
    // their order can change without touching the texts.
    AdditionalPageControl->addTab(GeneralTabSheet, QString());
}

void TFileInfoForm::buildMirrorsTab()
{
    MirrorsTabSheet = NewNamed<QWidget>(AdditionalPageControl, "MirrorsTabSheet");
    MirrorsListView = NewNamed<QTreeWidget>(MirrorsTabSheet, "MirrorsListView");
    MirrorsListView->setColumnCount(3);
    MirrorsListView->setRootIsDecorated(false);
    MirrorsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    MirrorsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MirrorsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MirrorsListView->setAllColumnsShowFocus(true);
    MirrorsListView->header()->setSectionsClickable(true);
    // The URL takes the room the number and the proximity leave.
    MirrorsListView->header()->setStretchLastSection(false);
    MirrorsListView->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The widths are measured from sample texts in the view's font, so they follow the font size
    // instead of being fixed in pixels.
    MirrorsListView->setColumnWidth(0, MirrorsListView->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    MirrorsListView->setColumnWidth(2, MirrorsListView->fontMetrics().horizontalAdvance(QStringLiteral("Timeout000")));
    AddMirrorAction = NewNamed<QAction>(this, "AddMirrorAction");
    DeleteMirrorAction = NewNamed<QAction>(this, "DeleteMirrorAction");
    EditMirrorAction = NewNamed<QAction>(this, "EditMirrorAction");
    CopyMirrorAction = NewNamed<QAction>(this, "CopyMirrorAction");
    ExchangeMirrorAction = NewNamed<QAction>(this, "ExchangeMirrorAction");
    UpMirrorAction = NewNamed<QAction>(this, "UpMirrorAction");
    DownMirrorAction = NewNamed<QAction>(this, "DownMirrorAction");
    PingAction = NewNamed<QAction>(this, "PingAction");
    FindMirrorsAction = NewNamed<QAction>(this, "FindMirrorsAction");
    // These buttons carry a hint and no caption.
    UpMirrorAction->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    DownMirrorAction->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    PingAction->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    FindMirrorsAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));

    auto *buttons = new QVBoxLayout;
    // The order in this list is the order of the buttons from top to bottom. CopyMirrorAction gets
    // no button here.
    for (QAction *action : {AddMirrorAction, DeleteMirrorAction, EditMirrorAction, ExchangeMirrorAction,
                            UpMirrorAction, DownMirrorAction, PingAction, FindMirrorsAction})
        buttons->addWidget(actionButton(MirrorsTabSheet, action));
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(MirrorsTabSheet);
    layout->addWidget(MirrorsListView, 1);
    layout->addLayout(buttons);
    AdditionalPageControl->addTab(MirrorsTabSheet, QString());
}

void TFileInfoForm::buildMoreTab()
{
    MoreTabSheet = NewNamed<QWidget>(AdditionalPageControl, "MoreTabSheet");
    ProxyGroupBox = NewNamed<QGroupBox>(MoreTabSheet, "ProxyGroupBox");
    ProxyServerComboBox = NewNamed<QComboBox>(ProxyGroupBox, "ProxyServerComboBox");
    ProxyManagerBitBtn = NewNamed<QPushButton>(ProxyGroupBox, "ProxyManagerBitBtn");
    ProxyManagerBitBtn->setAutoDefault(false);
    auto *proxy = new QHBoxLayout(ProxyGroupBox);
    proxy->addWidget(ProxyServerComboBox, 1);
    proxy->addWidget(ProxyManagerBitBtn);

    FTPGroupBox = NewNamed<QGroupBox>(MoreTabSheet, "FTPGroupBox");
    FTPoverSSLLabel = NewNamed<QLabel>(FTPGroupBox, "FTPoverSSLLabel");
    FTPoverSSLComboBox = NewNamed<QComboBox>(FTPGroupBox, "FTPoverSSLComboBox");
    auto *ftp = new QHBoxLayout(FTPGroupBox);
    ftp->addWidget(FTPoverSSLLabel);
    ftp->addWidget(FTPoverSSLComboBox, 1);

    GroupBoxQKTop = NewNamed<QGroupBox>(MoreTabSheet, "GroupBoxQKTop");
    DontSendToQKTopCheckBox = NewNamed<QCheckBox>(GroupBoxQKTop, "DontSendToQKTopCheckBox");
    auto *portal = new QHBoxLayout(GroupBoxQKTop);
    portal->addWidget(DontSendToQKTopCheckBox);

    auto *layout = new QVBoxLayout(MoreTabSheet);
    layout->addWidget(ProxyGroupBox);
    layout->addWidget(FTPGroupBox);
    layout->addWidget(GroupBoxQKTop);
    layout->addStretch(1);
    AdditionalPageControl->addTab(MoreTabSheet, QString());
}

// Can run again when the language changes: lists keep their chosen entry. Captions and hints that
// are needed later are kept in members for UpdateCaption and CategoryComboBoxExChange. The window
// title is reset to the plain caption for a new download, so UpdateCaption has to run afterwards
// for a fuller one.
void TFileInfoForm::ApplyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto general = [this](int id) { return mainForm.LanguageText(TLanguageSection::GeneralMessages, id); };
    const auto menu = [this](int id) { return mainForm.LanguageText(TLanguageSection::MainMenu, id); };
    const auto options = [this](int id) { return mainForm.LanguageText(TLanguageSection::OptionsForm, id); };
    const auto padded = [](const QString &caption) { return u' ' + caption + u' '; };

    NewCaption = other(30300);
    PropertiesCaption = other(30301);
    GroupCaption = other(30302);
    DefaultFolderHint = other(30316);
    CategoryFolderHint = other(30334);
    PlaylistText = other(30390);
    // A language without this text falls back to the English word.
    if (PlaylistText.isEmpty())
        PlaylistText = QStringLiteral("Playlist");
    setWindowTitle(NewCaption);

    QString urlCaption = other(30310);
    // The marker is cut off along with what follows it: "Address (URL):" becomes "Address". A text
    // without the marker is used whole.
    const qsizetype urlMark = urlCaption.indexOf(QStringLiteral(" (URL):"));
    if (urlMark >= 0)
        urlCaption.truncate(urlMark);
    URLLabel->setText(urlCaption);
    URLLabel->setToolTip(other(30335));
    VideoLabel->setText(other(30391));
    VideoLabel->setToolTip(other(30392));
    CategoryLabel->setText(other(30317));
    CategoryLabel->setToolTip(other(30336));
    CategorySpeedButton->setText(general(13091));
    CategorySpeedButton->setToolTip(other(30322));
    // The menu's arrow stands in the button's corner: the centred text or picture keeps clear of it.
    const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, CategorySpeedButton);
    // Measured after the text is set, since the size hint depends on it. An indicator 12 pixels
    // wide adds 24, one width on either side of the centred content.
    CategorySpeedButton->setMinimumWidth(CategorySpeedButton->sizeHint().width() + 2 * arrow);
    AddCategoryMenuItem->setText(other(30319));
    EditCategoryMenuItem->setText(other(30318));
    UseSetLastCategoryFolderAsDefaultAction->setText(other(30331));
    AdditionalPageControl->setTabText(AdditionalPageControl->indexOf(GeneralTabSheet), other(30330));
    AdditionalPageControl->setTabText(AdditionalPageControl->indexOf(MirrorsTabSheet), other(30340));
    AdditionalPageControl->setTabText(AdditionalPageControl->indexOf(MoreTabSheet), general(13086));
    SaveToLabel->setText(other(30311));
    SaveToLabel->setToolTip(other(30337));
    ChangeDirSpeedButton->setText(general(13081));
    ChangeDirSpeedButton->setToolTip(other(30338));
    CommentLabel->setText(other(30312));
    CommentLabel->setToolTip(other(30339));
    CommentEdit->setToolTip(other(30325));
    NameLabel->setText(other(30313));
    NameEdit->setToolTip(other(30323));
    LoginCheckBox->setText(other(30314));
    UserLabel->setText(general(13017));
    PasswordLabel->setText(general(13018));
    UseMaxSectionsCheckBox->setText(other(30315));
    StartSpeedButton->setText(other(30320));
    LaterSpeedButton->setText(other(30321));
    UseAutoGetSizeCheckBox->setText(options(15131));
    LocalUseZIPCheckBox->setText(other(30326));
    AdditionalLabel->setText(general(13086));
    AdditionalLabel->setToolTip(other(30333));
    AdditionalImage->setToolTip(other(30333));
    RefererLabel->setText(other(30327));
    RefererLabel->setToolTip(other(30328));
    PriorityLabel->setText(other(30329));
    // setItemTexts restores the choice by position, so these three must keep their order.
    setItemTexts(PriorityComboBox,
                 {WithoutMnemonic(menu(11229)), WithoutMnemonic(menu(11228)), WithoutMnemonic(menu(11248))});

    MirrorsListView->setHeaderLabels(
        {mainForm.LanguageText(TLanguageSection::MainForm, 12132), other(30341), other(30351)});
    MirrorsListView->setToolTip(other(30350));
    AddMirrorAction->setText(general(13084));
    DeleteMirrorAction->setText(general(13085));
    EditMirrorAction->setText(general(13091));
    CopyMirrorAction->setText(menu(11025));
    ExchangeMirrorAction->setText(other(30342));
    ExchangeMirrorAction->setToolTip(other(30343));
    UpMirrorAction->setToolTip(other(30344));
    DownMirrorAction->setToolTip(other(30345));
    PingAction->setToolTip(other(30352));
    FindMirrorsAction->setToolTip(WithoutMnemonic(other(30353)));

    ProxyGroupBox->setTitle(padded(other(30619)));
    ProxyManagerBitBtn->setText(other(30361));
    FTPGroupBox->setTitle(padded(options(15469)));
    FTPoverSSLLabel->setText(other(30371));
    setItemTexts(FTPoverSSLComboBox, {other(30373), other(30372), QStringLiteral("Explicit SSL"),
                                      QStringLiteral("Explicit TSL"), QStringLiteral("Implicit SSL")});
    GroupBoxQKTop->setTitle(padded(FormatTemplate(other(30380), PortalSite().PortalShortName + u' ')));
    DontSendToQKTopCheckBox->setText(FormatTemplate(other(30381), PortalSite().PortalTitle));
    VideoQualityComboBox->setToolTip(options(15138));
    VideoListSpeedButton->setToolTip(options(15142));
}

void TFileInfoForm::UpdateCaption()
{
    // The cases go from the most specific to the plainest: a group, the properties of an existing
    // download, a name found by the probe, and last the file name in the address.
    if (GroupMode) {
        setWindowTitle(GroupCaption);
        return;
    }
    const QString url = URLComboBox->currentText().trimmed();
    // Without an address the title stays as it is, even if it still names an earlier file.
    if (url.isEmpty())
        return;
    const QString separator = QStringLiteral(" - ");
    if (PropertiesMode()) {
        setWindowTitle(PropertiesCaption + separator + DownloadData->GetFileName());
        return;
    }
    // isHidden reports whether the label itself was hidden, so the test also works before the
    // window is on the screen, when isVisible would be false.
    if (!SizeLabel->isHidden() && !ProbeFileName.isEmpty()) {
        setWindowTitle(NewCaption + separator + ProbeFileName);
        return;
    }
    const QString fileName = TURL(url).FileName;
    // An address ending in setup.exe adds that name to the caption; one ending in a type outside
    // the list, such as index.html, leaves the plain caption.
    setWindowTitle(ExtInList(fileName, captionExtensions) ? NewCaption + separator + fileName : NewCaption);
}

// Wide enough for a usual folder of about 60 characters in the save-to box at the desktop's usual font.
int DefaultAddFormWidth(int ppi)
{
    return scaled(ppi, 660);
}

int MinimumAddFormWidth(int ppi)
{
    return scaled(ppi, 391);
}

int DefaultAddFormHeight(int ppi)
{
    return scaled(ppi, 475);
}

int OpenPanelMinimumHeight(int ppi)
{
    // Grows more slowly than the resolution, because the part above 96 ppi is divided by 1.7. At
    // 96 ppi the result is 514; at 144 ppi it is 1.294 times 514, which gives 665, where plain
    // scaling would give 771.
    return int(std::nearbyint(((ppi / 96.0 - 1) / 1.7 + 1) * 514));
}

bool TFileInfoForm::LowerPanelOpen() const
{
    // Asks for the panel's own hidden state, so the answer holds while the whole window is hidden,
    // for instance around a nested dialog.
    return !AdditionalPageControl->isHidden();
}

void TFileInfoForm::AdvSpeedButtonClick(TPanelRequest request)
{
    bool open = !LowerPanelOpen();
    if (request == TPanelRequest::Restore) {
        // Restoring reads the stored state and writes nothing. The size is read here too, because
        // setLowerPanel below needs ExpandedHeight.
        open = !AppSettingsStore().ReadSetting(panelOpenedSetting).isEmpty();
        restoreSize();
    } else if (request == TPanelRequest::OpenQuietly) {
        // The panel is opened for this occasion and the user's stored choice stays untouched.
        open = true;
    } else {
        // A toggle by the user is the one case that is stored for the next window.
        AppSettingsStore().WriteSetting(panelOpenedSetting, open ? QStringLiteral("yes") : QString());
    }
    setLowerPanel(open, request == TPanelRequest::Restore);
}

void TFileInfoForm::restoreSize()
{
    const int ppi = logicalDpiY();
    setMinimumWidth(MinimumAddFormWidth(ppi));
    // Just the width is set here. The height is kept in ExpandedHeight, and setLowerPanel applies
    // it if the panel is opened.
    resize(storedSize(fileInfoFWidthSetting, DefaultAddFormWidth(ppi)), height());
    ExpandedHeight = storedSize(fileInfoFHeightSetting, DefaultAddFormHeight(ppi));
}

// The size limits given for the outer window apply to the client area less the frame the window system
// reports. The open panel's minimum never exceeds the remembered height, which a window system that
// reports no frame would otherwise outgrow.
void TFileInfoForm::setLowerPanel(bool open, bool restoring)
{
    // The difference between outer and client height. With a frame of 30 the open window may have
    // a client height of at most 770.
    const int frame = frameGeometry().height() - height();
    if (open) {
        AdditionalPageControl->setVisible(true);
        AdditionalPageControl->setEnabled(true);
        // A closed panel has left the window with a fixed height. Both limits must be replaced
        // before the resize, which would otherwise be held at the closed height.
        setMaximumHeight(maxOpenHeight - frame);
        // At 96 ppi with a frame of 30 the panel asks for 484. With the default remembered height
        // of 475 the minimum becomes 475, so the resize below gives exactly the remembered height.
        setMinimumHeight(qMin(OpenPanelMinimumHeight(logicalDpiY()) - frame, ExpandedHeight));
        resize(width(), ExpandedHeight);
    } else {
        // The height is remembered just when an open panel is really being closed. While
        // restoring, or with the panel closed already, the current height is not that of an open
        // window and would overwrite the right one.
        if (!restoring && LowerPanelOpen())
            ExpandedHeight = height();
        AdditionalPageControl->hide();
        AdditionalPageControl->setEnabled(false);
        // Asked for after the panel is hidden, so that the layout no longer counts it. Fixing the
        // height leaves the width free for the user to change.
        setFixedHeight(minimumSizeHint().height());
    }
    // Until the skins bring the program's pictures: the style's arrows, up to close and down to open.
    AdditionalImage->setPixmap(
        style()->standardIcon(open ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown).pixmap(16, 16));
    keepWithinScreen();
}

// A window grown by its panel moves up, and shrinks if it must, to stay on the screen's free area.
void TFileInfoForm::keepWithinScreen()
{
    const QScreen *shownOn = screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const int border = frameGeometry().height() - height();
    const int roomHeight = area.height() - border;
    // With an area 1040 high and a border of 30, a client height of 1100 shrinks to 1010. The
    // minimum height wins if it is larger, so a closed window, whose height is fixed, is not
    // shrunk.
    if (height() > roomHeight)
        resize(width(), qMax(roomHeight, minimumHeight()));
    // Read again, since the resize may have changed the frame.
    const QRect frame = frameGeometry();
    // If the frame ends 61 pixels below the area, y goes from 300 to 239. The upper edge of the
    // area is the limit, so the title bar stays reachable even when the window is too high.
    if (frame.bottom() > area.bottom())
        move(x(), qMax(area.top(), y() - (frame.bottom() - area.bottom())));
}

// Restores the stored panel and size, then opens the panel if a name is given, because the name
// field lies inside it. NameEditTag of 1 later sends the focus to that field, so this has to run
// before the window is shown. An empty name leaves the panel as stored.
void TFileInfoForm::ShowNameAndPanel(const QString &fileName)
{
    NameEditTag = 0;
    AdvSpeedButtonClick(TPanelRequest::Restore);
    if (fileName.isEmpty())
        return;
    NameEdit->setText(fileName);
    AdvSpeedButtonClick(TPanelRequest::OpenQuietly);
    NameEditTag = 1;
}

void TFileInfoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a return from the minimised state;
    // they must not move the focus or bring the window forward again.
    if (!event->spontaneous())
        FormShow();
}

void TFileInfoForm::FormShow()
{
    Closed = false;
    // Adding or editing a category and choosing a folder put the category's number into
    // CommentEditTag before they hide the window. When it reappears, a number of 1 or more skips
    // the first-time setup, so focus and folder state are kept.
    if (CommentEditTag >= 1)
        return;
    focusFirstUsable();
    UpdateSetDefaultButton();
    URLImage->setPixmap(SkinURLPicture(mainForm.SkinInUse()));
    SaveToComboBoxTag = 0;
    ForceForegroundWindow(this);
}

// Takes the first row whose condition holds and whose control can be used. In properties mode that
// is normally the comment; if it is disabled, the category box follows as long as there is an
// address. The last two rows have no condition and serve as fallbacks.
void TFileInfoForm::focusFirstUsable()
{
    const std::pair<bool, QWidget *> candidates[] = {
        {NameEditTag == 1, NameEdit},
        {PropertiesMode(), CommentEdit},
        {!URLComboBox->currentText().isEmpty(), CategoryComboBoxEx},
        {true, URLComboBox},
        {true, StartSpeedButton},
    };
    for (const auto &[applies, control] : candidates) {
        // isVisibleTo asks whether the control would show along with the window, so a field in the
        // closed panel is passed over.
        if (applies && control->isEnabled() && control->isVisibleTo(this)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// QDialog's accept and this class's reject both come through here, so the state is saved on either
// way out. FormClose runs first, while the window still has its size and has not been hidden.
void TFileInfoForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFileInfoForm::reject()
{
    // Escape and the window's close button reach reject in a QDialog, so both give the cancel code
    // instead of 0.
    done(fileInfoFResultCancel);
}

void TFileInfoForm::FormClose()
{
    // A blink cut short leaves no label red for the next address.
    MigTimer->stop();
    for (QLabel *label : {CategoryLabel, SaveToLabel})
        showLabelRed(label, false);
    MigTimerTag = stoppedOnClose;
    AppSettingsStore().WriteSetting(fileInfoFWidthSetting, QString::number(width()));
    // With the panel closed the current height is the small fixed one, so the height remembered at
    // the last closing of the panel is stored instead.
    if (LowerPanelOpen())
        ExpandedHeight = height();
    // Written just when it differs from the stored value. If none is stored, -1 is compared, which
    // no window height equals, so the first closing writes it.
    if (storedSize(fileInfoFHeightSetting, -1) != ExpandedHeight)
        AppSettingsStore().WriteSetting(fileInfoFHeightSetting, QString::number(ExpandedHeight));
    ThreadedTimer->stop();
    ProbeMark = 0;
    Closed = true;
}

void TFileInfoForm::UpdateSetDefaultButton()
{
    // The texts are compared character by character, so a folder that differs merely in a trailing
    // slash still enables the button.
    SetAsDefaultFolderSpeedButton->setEnabled(SaveToComboBox->currentText() != categoryFolder());
}

// The folder of the selected category: the default folder for the default category.
QString TFileInfoForm::categoryFolder()
{
    // A category that cannot be found, or a missing list, gives an empty folder.
    // UpdateSetDefaultButton then treats a non-empty path as different.
    const qint32 id = SelectedCategoryID();
    if (id == TReservedNodeID::DefaultCategory)
        return mainForm.Options().DefaultSaveFolder;
    const TMyNode *node = categories() ? categories()->FindNode(id) : nullptr;
    return node ? node->SaveTo : QString();
}

int TFileInfoForm::askYesNo(const QString &text, int seconds)
{
    IMainWindowServices *window = AppContext().MainWindow;
    // Without a main window nobody can be asked. The answer is then no, so the callers make no
    // change.
    if (!window)
        return MessageBoxNo;
    TMessageBox box;
    box.Icon = MessageBoxQuestion;
    box.Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054);
    box.Text = text;
    box.CountdownSeconds = seconds;
    box.Buttons = QStringLiteral("YES NO");
    box.DefaultButton = QStringLiteral("YES");
    box.Owner = this;
    // The window itself stays on top, and a box without the same property could open beneath it.
    box.StayOnTop = true;
    return window->ShowMessageBox(box);
}

void TFileInfoForm::SetAsDefaultFolderSpeedButtonClick()
{
    const QString folder = NormalizeDir(SaveToComboBox->currentText());
    TProgrammOptions &options = mainForm.Options();
    // Kept before the option is overwritten, because RebaseSaveFolders needs both the old and the
    // new folder.
    const QString oldDefault = options.DefaultSaveFolder;
    const qint32 id = SelectedCategoryID();
    TMyNodeList *list = categories();
    // The question for a category of its own is also given the category's name, the one for the
    // default category just the folder.
    const QString question = mainForm.LanguageText(TLanguageSection::UserMessages,
                                                   id == TReservedNodeID::DefaultCategory ? 14135 : 14137);
    if (id == TReservedNodeID::DefaultCategory) {
        if (askYesNo(FormatTemplate(question, folder), defaultFolderSeconds) == MessageBoxYes) {
            options.DefaultSaveFolder = folder;
            options.Save();
            // Folders of other categories are rebased from the old default to the new one, which
            // is pointless when both are the same.
            if (list && folder != oldDefault)
                list->RebaseSaveFolders(oldDefault, folder);
        }
    } else if (TMyNode *node = list ? list->FindNode(id) : nullptr) {
        if (askYesNo(FormatTemplate(question, folder, node->Name), defaultFolderSeconds) == MessageBoxYes) {
            node->SaveTo = folder;
            list->SaveToFile();
        }
    }
    // The comparison folder may have changed, so the button is judged again after either answer.
    UpdateSetDefaultButton();
}

void TFileInfoForm::UseSetLastCategoryFolderAsDefaultActionUpdate()
{
    // Disabled for the first entry and when nothing is selected.
    UseSetLastCategoryFolderAsDefaultAction->setEnabled(CategoryComboBoxEx->currentIndex() > 0);
    UseSetLastCategoryFolderAsDefaultAction->setChecked(mainForm.Options().UseSetLastCategoryFolderAsDefault);
}

void TFileInfoForm::UseSetLastCategoryFolderAsDefaultActionExecute()
{
    QAction *action = UseSetLastCategoryFolderAsDefaultAction;
    // By now the click has already switched the check mark. Switching on is confirmed and taken
    // back unless the answer is yes; switching off needs no question. The options are then saved
    // from the mark as it stands.
    if (action->isChecked() && askYesNo(mainForm.LanguageText(TLanguageSection::OtherForms, 30332),
                                        fileInfoFMessageSeconds) != MessageBoxYes)
        action->setChecked(false);
    TProgrammOptions &options = mainForm.Options();
    options.UseSetLastCategoryFolderAsDefault = action->isChecked();
    options.Save();
}

// Hides or shows the window around a dialog of its own. A dialog's own hiding would end a modal run of
// the window, which goes on once the dialog is done.
void TFileInfoForm::showAroundDialog(bool shown)
{
    // The qualified call goes past the QDialog override, which a plain hide or show would reach.
    QWidget::setVisible(shown);
}

// The window hides while the main window makes the category, and shows with it chosen.
void TFileInfoForm::AddCategorySpeedButtonClick()
{
    if (CategoryComboBoxEx->currentIndex() < 0)
        CategoryComboBoxEx->setCurrentIndex(0);
    // Kept for two uses: FormShow skips its setup when the window returns, and the comparison
    // below detects whether the selection has changed.
    CommentEditTag = SelectedCategoryID();
    // Under the default category a new one goes to the root of the categories, otherwise below the
    // selected category.
    const qint32 parent =
        CommentEditTag == TReservedNodeID::DefaultCategory ? TReservedNodeID::CategoriesRoot : CommentEditTag;
    showAroundDialog(false);
    const qint32 added = mainForm.AddCategory(parent);
    // Refilled while the window is still hidden, so it reappears with the finished list.
    FillCategories(added);
    showAroundDialog(true);
    // The tree and the folder are brought up to date just when the selection is no longer the
    // earlier one.
    if (SelectedCategoryID() != CommentEditTag) {
        mainForm.RebuildCategoryTree(SelectedCategoryID());
        CategoryComboBoxExChange(false);
    }
}

void TFileInfoForm::EditCategorySpeedButtonClick()
{
    const TMyNode *node = categories() ? categories()->FindNode(SelectedCategoryID()) : nullptr;
    if (CategoryComboBoxEx->currentIndex() <= 0 || !node || node->NodeType != quint8(TNodeType::UserCategory))
        return;
    // The number is copied, and the steps after the dialog use it instead of the node pointer,
    // since the list may change while the dialog is open.
    const qint32 id = node->ID;
    CommentEditTag = id;
    showAroundDialog(false);
    const int result = mainForm.EditCategory(id, true);
    showAroundDialog(true);
    // Any other result leaves the list, the selection and the folder as they were.
    if (result != fileInfoFResultApplied)
        return;
    mainForm.RebuildCategoryTree(id);
    // Name and folder may both have been edited: the box is refilled for the name, then the change
    // handler fetches the folder.
    FillCategories(id);
    CategoryComboBoxExChange(false);
}

// Can be null while there is no main window, so the callers test the result before using it.
TMyNodeList *TFileInfoForm::categories()
{
    return AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
}

void TFileInfoForm::FillCategories(qint32 selectID)
{
    // Cleared before the list is checked: without a list the box stays empty and
    // SelectedCategoryID gives 0.
    CategoryComboBoxEx->clear();
    const TMyNodeList *list = categories();
    if (!list)
        return;
    const TSkinImages *skin = mainForm.SkinInUse();
    FillCategoryBox(CategoryComboBoxEx, *list, true, skin ? skin->TreeViewImageList : TImageList());
    SelectCategory(selectID);
}

void TFileInfoForm::SelectCategory(qint32 id)
{
    // Looks for the number stored as the entry's data. An unknown number leaves the selection
    // alone. The folder is not touched here; callers that want it call CategoryComboBoxExChange
    // afterwards.
    const int entry = CategoryComboBoxEx->findData(id);
    if (entry < 0)
        return;
    CategoryComboBoxEx->setCurrentIndex(entry);
    enableCategoryEditing();
}

// Only the user's own categories can be edited.
void TFileInfoForm::enableCategoryEditing()
{
    const TMyNode *node = categories() ? categories()->FindNode(SelectedCategoryID()) : nullptr;
    EditCategoryMenuItem->setEnabled(node && node->NodeType == quint8(TNodeType::UserCategory));
}

// Returns false and leaves the folder text alone if the category is unknown or has no folder. The
// default category takes its folder from the options, whatever its node holds. Setting the text
// raises no typing signal, so the caller runs SaveToComboBoxChange.
bool TFileInfoForm::takeCategoryFolder(qint32 id)
{
    const TMyNode *node = categories() ? categories()->FindNode(id) : nullptr;
    if (id == TReservedNodeID::DefaultCategory)
        SaveToComboBox->setEditText(mainForm.Options().DefaultSaveFolder);
    else if (node && !node->SaveTo.isEmpty())
        SaveToComboBox->setEditText(node->SaveTo);
    else
        return false;
    return true;
}

qint32 TFileInfoForm::SelectedCategoryID() const
{
    // Without a selection the result is 0.
    return CategoryComboBoxEx->currentIndex() < 0 ? 0 : CategoryComboBoxEx->currentData().toInt();
}

// The container of the automatically updated categories is no category of its own: the selection
// passes over it in the direction of the last pass (the box's tag, 1 after a pass downwards).
void TFileInfoForm::skipAutoUpdateRoot(bool byUser)
{
    const int entry = CategoryComboBoxEx->currentIndex();
    if (SelectedCategoryID() != TReservedNodeID::AutoUpdateRoot)
        return;
    if (!byUser) {
        // A selection made by code has no direction, so it falls back to the first entry.
        CategoryComboBoxEx->setCurrentIndex(0);
    } else if (entry + 1 < CategoryComboBoxEx->count() && CategoryComboBoxExTag != 1) {
        // With the container at entry 3 of 6 and the tag at 0, the selection goes to 4 and the tag
        // becomes 1. The next arrival is then taken to come from below and goes to 2, with the tag
        // back at 0. A container in last place is left upwards too.
        CategoryComboBoxEx->setCurrentIndex(entry + 1);
        CategoryComboBoxExTag = 1;
    } else {
        CategoryComboBoxEx->setCurrentIndex(entry - 1);
        CategoryComboBoxExTag = 0;
    }
}

void TFileInfoForm::CategoryComboBoxExChange(bool byUser)
{
    // From now on a typed address no longer changes the category; see followTypedCategory.
    if (byUser)
        CategoryChangedByUser = true;
    skipAutoUpdateRoot(byUser);
    // Read after the container has been skipped, so the folder belongs to the entry that is
    // finally selected.
    const qint32 id = SelectedCategoryID();
    // A disabled folder box keeps its folder. A category without one also leaves the folder and
    // the button's hint from before.
    if (SaveToComboBox->isEnabled() && takeCategoryFolder(id))
        SetAsDefaultFolderSpeedButton->setToolTip(
            id == TReservedNodeID::DefaultCategory ? DefaultFolderHint
                                                    : FormatTemplate(CategoryFolderHint, CategoryComboBoxEx->currentText()));
    enableCategoryEditing();
    // Runs even when no folder was taken, because the save button depends on the category as well
    // as on the text.
    SaveToComboBoxChange();
}

void TFileInfoForm::CategoryComboBoxExKeyPress(QChar typed)
{
    const QChar letter = typed.toLower();
    const auto startsWithLetter = [this, letter](int entry) {
        const QString caption = CategoryComboBoxEx->itemText(entry);
        return !caption.isEmpty() && caption.front().toLower() == letter;
    };
    const int selected = CategoryComboBoxEx->currentIndex();
    // With Music at 1, Movies at 2 and Programs at 3, the first "m" from entry 0 selects 1 and the
    // next selects 2. A third finds nothing after 2 and the selection stays, as the search does
    // not start over. Entry 0 is not searched.
    const int from = selected > 0 && startsWithLetter(selected) ? selected + 1 : 1;
    for (int entry = from; entry < CategoryComboBoxEx->count(); ++entry) {
        if (startsWithLetter(entry)) {
            CategoryComboBoxEx->setCurrentIndex(entry);
            CategoryComboBoxExChange(true);
            return;
        }
    }
}

void TFileInfoForm::SaveToComboBoxChange()
{
    // Marks the folder as changed, whether by the user or by a category. FormShow and a folder
    // from a site rule set the mark back to 0.
    SaveToComboBoxTag = 1;
    const QString text = SaveToComboBox->currentText();
    // A pasted quoted path is cleaned; quotes typed one by one are kept.
    if (text.size() > 1 && text.startsWith(u'"') && text.endsWith(u'"') && text != LastSaveToText &&
        !LastSaveToText.contains(u'"'))
        SaveToComboBox->setEditText(text.mid(1, text.size() - 2));
    // From here on the box may hold the cleaned text, so the following steps read it afresh.
    UpdateSetDefaultButton();
    hintWhenWider(SaveToComboBox->lineEdit(), SaveToComboBox->currentText());
    limitNameLength();
    // The next call needs this to tell pasting from typing: when a closing quote is typed, the
    // text before it already held the opening one, while a pasted path appears in one step.
    LastSaveToText = SaveToComboBox->currentText();
}

// The whole path may hold 4096 bytes of UTF-8 with its terminating zero; a few are kept for the
// numbering of a name that exists already.
int NameLengthLimit(const QString &folder)
{
    constexpr qsizetype pathBytes = 4096;
    constexpr qsizetype reserve = 8;
    constexpr qsizetype fewest = 10;
    // A folder of 20 bytes leaves 4068, cut to 200; one of 3950 bytes leaves 138; one of 4085
    // bytes leaves 3, raised to 10. The folder is counted in UTF-8 bytes, so an accented letter
    // takes two or more.
    return int(qBound(fewest, pathBytes - reserve - folder.toUtf8().size(), qsizetype(nameMaxLength)));
}

void TFileInfoForm::limitNameLength()
{
    const int limit = NameLengthLimit(SaveToComboBox->currentText());
    // setMaxLength cuts off text that is too long. The limit is therefore changed just when the
    // present name is shorter, and a name already entered is not shortened by choosing a deep
    // folder. A later, shorter folder raises the limit again.
    if (NameEdit->text().size() < limit)
        NameEdit->setMaxLength(limit);
}

void TFileInfoForm::SaveToComboBoxEnter()
{
    SetInForceLook(SaveToComboBox, true);
}

void TFileInfoForm::ChangeDirSpeedButtonClick()
{
    // Remembers the category for the refill below and keeps FormShow from repeating its setup if
    // the window is hidden and shown.
    CommentEditTag = SelectedCategoryID();
    const bool hideAround = Tag == 1;
    if (hideAround)
        showAroundDialog(false);
    QString folder = SaveToComboBox->currentText();
    // The folder dialog gets the path without its trailing slash; the length test keeps the root
    // folder "/" intact.
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString prompt = mainForm.LanguageText(TLanguageSection::UserMessages, 14117);
    const QString chosen = AppContext().Dialogs ? AppContext().Dialogs->ChooseFolder(prompt, folder) : QString();
    // An empty answer, which also stands for a missing dialog service, keeps the folder as it is.
    if (!chosen.isEmpty()) {
        // Done before the text is set, because removing the selection also empties the edit field.
        SaveToComboBox->setCurrentIndex(-1);
        SaveToComboBox->setEditText(NormalizeDir(chosen));
    }
    if (hideAround) {
        showAroundDialog(true);
        ForceForegroundWindow(this);
        if (CommentEdit->isVisibleTo(this))
            CommentEdit->setFocus();
    }
    // Selecting the category again does not fetch its folder, so the folder just chosen stays.
    FillCategories(CommentEditTag);
    SaveToComboBoxChange();
}

void TFileInfoForm::URLComboBoxEdited()
{
    // Before the change handling: a site rule for the address still has the last word, as at the opening.
    followTypedCategory();
    URLComboBoxChange(true);
}

// A typed address chooses its category by the same rules as an address the window opens with, until the
// user picks a category or the Video tab; once it gives none, the category of the main window comes back.
void TFileInfoForm::followTypedCategory()
{
    // Nothing follows the address of an existing download, after the user's own choice of a
    // category, or while the option has another value than 1.
    if (PropertiesMode() || CategoryChangedByUser || mainForm.Options().UseSubFolderType != 1)
        return;
    const qint32 shown = SelectedCategoryID();
    if (applyCategoryRules(URLComboBox->currentText())) {
        CategoryFromTypedURL = true;
        // Typing on within the same category does not blink again.
        if (SelectedCategoryID() != shown)
            StartBlink(0);
    } else if (CategoryFromTypedURL) {
        CategoryFromTypedURL = false;
        SelectCategory(mainForm.CategoryForNewDownload());
        CategoryComboBoxExChange(false);
    }
}

void TFileInfoForm::URLComboBoxChange(bool byUser)
{
    QString url = URLComboBox->currentText();
    const QLineEdit *edit = URLComboBox->lineEdit();
    // A partly selected text is taken for an inline completion: if "exam" was typed and "ple" was
    // added and selected, the address is "exam". If the whole text is selected, it is used whole.
    if (byUser && edit->hasSelectedText() && edit->selectedText() != url)
        url.truncate(edit->selectionStart());
    // For an existing download, changes made by code have no further effect here.
    if (PropertiesMode() && !byUser)
        return;
    const TSitePasswordList *rules = AppContext().MainWindow ? AppContext().MainWindow->SitePasswords() : nullptr;
    if (const TSitePassword *rule = byUser && rules ? rules->FindForURL(url) : nullptr) {
        if (rule->NodeID > TReservedNodeID::DefaultCategory) {
            SelectCategory(rule->NodeID);
            // Fetches the category's own folder first; the rule's folder, if there is one, then
            // replaces it below.
            CategoryComboBoxExChange(false);
            if (rule->SaveTo.isEmpty()) {
                StartBlink(0);
            } else {
                SaveToComboBox->setEditText(rule->SaveTo);
                // Must follow the category change, which has just set the mark to 1: a folder from
                // a rule does not count as changed.
                SaveToComboBoxTag = 0;
                // The starting tick picks the labels: 0 the category, 10 the folder, 20 both,
                // matching what the rule has changed.
                StartBlink(20);
            }
        } else if (!rule->SaveTo.isEmpty()) {
            SelectCategory(TReservedNodeID::DefaultCategory);
            SaveToComboBox->setEditText(rule->SaveTo);
            SaveToComboBoxTag = 0;
            StartBlink(10);
        }
    }
    SyncMainURLRow(false);
    // The format list belongs to one address and is dropped as soon as the address differs.
    if (!FormatListURL.isEmpty() && FormatListURL != url)
        clearFormatMenu();
    if (byUser)
        UpdateVideoControls(url, QString(), true, -1);
    if (byUser && isVisible())
        followTorrentURL(url);
    bool captionUpdated = false;
    followProbe(url, byUser, captionUpdated);
    // If followProbe has already brought the caption up to date, it is not set a second time.
    if (byUser && url != LastURLText && !captionUpdated)
        UpdateCaption();
    LastURLText = URLComboBox->currentText();
}

void TFileInfoForm::AdditionalLabelMouseEnter()
{
    // font() returns a constant reference, so a copy is changed and set back; the other font
    // properties stay as they are.
    QFont font = AdditionalLabel->font();
    font.setUnderline(true);
    AdditionalLabel->setFont(font);
}

void TFileInfoForm::AdditionalLabelMouseLeave()
{
    QFont font = AdditionalLabel->font();
    font.setUnderline(false);
    AdditionalLabel->setFont(font);
}

void TFileInfoForm::StartBlink(int startTick)
{
    // A running blink is left to finish, so further typing neither restarts nor lengthens it.
    if (MigTimer->isActive())
        return;
    // Set to the tick before the first one, because the timer handler counts up before it looks.
    MigTimerTag = startTick;
    MigTimer->start();
}

// Ticks 1 to 10 toggle the category label, 11 to 20 the folder label, 21 to 30 both; ten toggles end
// each run with the labels in their own colour.
void TFileInfoForm::MigTimerTimer()
{
    ++MigTimerTag;
    // A start at 20 gives the ticks 21 to 30, for which both tests hold; a start at 10 gives 11 to
    // 20, for which just the folder test does.
    const bool category = MigTimerTag <= 10 || MigTimerTag > 20;
    const bool folder = MigTimerTag > 10;
    for (QLabel *label : {category ? CategoryLabel : nullptr, folder ? SaveToLabel : nullptr}) {
        // The present colour decides, not the tick number, so the label itself holds the state. An
        // even number of toggles is needed to end as it began.
        if (label)
            showLabelRed(label, label->palette().color(QPalette::WindowText) != QColor(Qt::red));
    }
    // Each run ends at 10, 20 or 30, whichever comes first after its start.
    if (MigTimerTag % 10 == 0) {
        MigTimer->stop();
        MigTimerTag = 0;
    }
}

void TFileInfoForm::showLabelRed(QLabel *label, bool red)
{
    QPalette palette = label->palette();
    // The normal colour comes from the application's palette and not from a remembered one.
    // Switching a label back twice is therefore harmless, which FormClose relies on when no blink
    // was running.
    palette.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette(label).color(QPalette::WindowText));
    label->setPalette(palette);
}

void TFileInfoForm::hintWhenWider(QWidget *edit, const QString &text)
{
    // The full text becomes the hint when it does not fit the field; an empty hint removes an
    // earlier one once it fits again.
    edit->setToolTip(edit->fontMetrics().horizontalAdvance(text) > edit->width() ? text : QString());
}

QString TFileInfoForm::handOverValue(const QString &name) const
{
    // The value lives in the store reached through mainForm, not in this window; the two methods
    // below use the same store.
    return mainForm.HandOverValues().Value(name);
}

QString TFileInfoForm::takeHandOverValue(const QString &name)
{
    return mainForm.HandOverValues().Take(name);
}

void TFileInfoForm::setHandOverValue(const QString &name, const QString &text)
{
    mainForm.HandOverValues().SetValue(name, text);
}
