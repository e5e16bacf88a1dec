/*
 * Tells the user that a download has finished and offers to open the file or its folder.
 * ShowForDownload can be called again and again on one window: it stores the new values, takes the
 * texts in the current language, fits the width to the name and places the labels before showing.
 * Each button first applies the "don't show again" box and then hides the window, and the two open
 * buttons also act on the record. The window is not modal, so results go to the record and the
 * options and not to a caller.
 */
#include "dialogs/DownloadCompleteDialogF.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "widgets/TitleBarFit.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int DownloadCompleteDialogFClientWidth = 380;
constexpr int DownloadCompleteDialogFClientHeight = 146;
constexpr int IconSize = 32;
constexpr int ButtonWidth = 112;
constexpr int ButtonHeight = 26;
// Beside a name alone on its line: the margin, the icon and its gap on its left, the margin on its right.
constexpr int NameLineMargins = 8 + IconSize + 8 + 8;

} // namespace

// At a scale of 1, 48 is the icon, its gap and the gap before the size. In a client width of 380
// at most 364 may be used: a name of 100 and a size of 60 need 208, so the icon starts at 86, the
// name at 126 and the size at 234. A name of 300 needs 408, so the group takes the full 364, the
// icon starts at 8, and the size goes one pixel below the name, both at 48.
TCompleteLabelsPlace PlaceCompleteLabels(QSize fileLabel, int sizeLabelWidth, int clientWidth)
{
    const int widest = clientWidth - ScaleByDPI(16);
    const int wanted = ScaleByDPI(48) + fileLabel.width() + sizeLabelWidth;
    const bool twoLines = wanted > widest;
    const int width = twoLines ? widest : wanted;
    TCompleteLabelsPlace place;
    // An odd remainder is rounded up: a group of 207 in 380 leaves 86.5 on each side and starts at
    // 87.
    place.IconLeft = int(std::lround((clientWidth - width) / 2.0));
    place.FileLeft = place.IconLeft + ScaleByDPI(IconSize) + ScaleByDPI(8);
    if (twoLines) {
        place.FileTop = ScaleByDPI(36);
        place.SizeLeft = place.FileLeft;
        place.SizeTop = place.FileTop + fileLabel.height() + ScaleByDPI(1);
    } else {
        place.FileTop = ScaleByDPI(41);
        place.SizeLeft = place.FileLeft + fileLabel.width() + ScaleByDPI(8);
        place.SizeTop = place.FileTop;
    }
    return place;
}

TDownloadCompleteDialogForm::TDownloadCompleteDialogForm(IMainForm &mainForm, TDownloadFileData *fileData)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      FileData(fileData), mainForm(mainForm)
{
    setObjectName(QStringLiteral("DownloadCompleteDialogForm"));
    setModal(false);
    buildForm();
}

void TDownloadCompleteDialogForm::buildForm()
{
    CaptionLabel = NewNamed<QLabel>(this, "CaptionLabel");
    CaptionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    IconImage = NewNamed<QLabel>(this, "IconImage");
    IconImage->setGeometry(0, ScaleByDPI(32), ScaleByDPI(IconSize), ScaleByDPI(IconSize));
    IconImage->setScaledContents(true);
    FileLabel = NewNamed<QLabel>(this, "FileLabel");
    QFont bold = FileLabel->font();
    bold.setBold(true);
    FileLabel->setFont(bold);
    SizeLabel = NewNamed<QLabel>(this, "SizeLabel");
    Bevel = NewNamed<QFrame>(this, "Bevel1");
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    DontShowCheckBox = NewNamed<QCheckBox>(this, "DontShowCheckBox");

    OpenSpeedButton = NewDialogButton(this, "OpenSpeedButton");
    OpenFolderSpeedButton = NewDialogButton(this, "OpenFolderSpeedButton");
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    const QList<QPushButton *> buttons = {OpenSpeedButton, OpenFolderSpeedButton, CancelSpeedButton};
    // The buttons, the bevel and the box must exist by now, because the layout writes to them
    // directly.
    layOutForWidth(ScaleByDPI(DownloadCompleteDialogFClientWidth));
    OpenSpeedButton->setDefault(true);
    ShowEnterButtonInBold(this, buttons, OpenSpeedButton);
    connect(OpenSpeedButton, &QPushButton::clicked, this, &TDownloadCompleteDialogForm::OpenSpeedButtonClick);
    connect(OpenFolderSpeedButton, &QPushButton::clicked, this,
            &TDownloadCompleteDialogForm::OpenFolderSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TDownloadCompleteDialogForm::CancelSpeedButtonClick);
}

// The parts that span the window or stand centred in it.
void TDownloadCompleteDialogForm::layOutForWidth(int clientWidth)
{
    // The size is fixed first, since the lines below take their widths from width().
    setFixedSize(clientWidth, ScaleByDPI(DownloadCompleteDialogFClientHeight));
    CaptionLabel->setGeometry(0, ScaleByDPI(8), width(), ScaleByDPI(18));
    Bevel->setGeometry(ScaleByDPI(8), ScaleByDPI(78), width() - ScaleByDPI(16), 2);
    DontShowCheckBox->setGeometry(ScaleByDPI(8), ScaleByDPI(84), width() - ScaleByDPI(16), ScaleByDPI(20));
    const int gap = ScaleByDPI(8);
    // At a scale of 1 the row is 3 * 112 + 2 * 8 = 352 wide, so in a window of 380 the buttons
    // start at 14, 134 and 254.
    int left = (width() - 3 * ScaleByDPI(ButtonWidth) - 2 * gap) / 2;
    for (QPushButton *button : {OpenSpeedButton, OpenFolderSpeedButton, CancelSpeedButton}) {
        button->setGeometry(left, ScaleByDPI(110), ScaleByDPI(ButtonWidth), ScaleByDPI(ButtonHeight));
        left += ScaleByDPI(ButtonWidth) + gap;
    }
}

// The window widens for a name that its title or its body would cut, up to twice its own width; only a name
// longer than that is shortened.
int TDownloadCompleteDialogForm::widthFittingName(const QString &titleSuffix) const
{
    const int standard = ScaleByDPI(DownloadCompleteDialogFClientWidth);
    const int body = FileLabel->fontMetrics().horizontalAdvance(FileName) + ScaleByDPI(NameLineMargins);
    // The larger need of title and body wins, held between 380 and 760 at a scale of 1.
    return std::clamp(std::max(TitleBarWidthFor(*this, QString(), FileName, titleSuffix), body), standard, 2 * standard);
}

void TDownloadCompleteDialogForm::ShowForDownload(const QString &fileName, const QString &path,
                                                  const QString &url, qint64 size)
{
    // The fields come first because ApplyLanguage asks for the open button's captions by FileName.
    // ApplyLanguage in turn sets CaptionSuffix, which the title and the width need, and the width
    // must stand before the title and the name are shortened to it.
    FileName = fileName;
    FilePath = path;
    URL = url;
    Size = size;
    ApplySkin();
    ApplyLanguage();
    DontShowCheckBox->setChecked(false);

    const QString titleSuffix = QStringLiteral(" - ") + CaptionSuffix;
    layOutForWidth(widthFittingName(titleSuffix));
    setWindowTitle(TitleFittingTitleBar(*this, QString(), FileName, titleSuffix));
    // Shortened in its middle, a name keeps its start and its extension.
    FileLabel->setText(FileLabel->fontMetrics().elidedText(FileName, Qt::ElideMiddle,
                                                           width() - ScaleByDPI(NameLineMargins)));
    IMainWindowServices *window = AppContext().MainWindow;
    // Without a main window to format it, the size shows as a bare byte count.
    SizeLabel->setText(u'(' + (window ? window->SizeToText(2, 1, Size) : QString::number(Size)) + u')');
    placeLabels();

    const QString hint = other(30010) + u' ' + FilePath + u'\n' + other(30011) + u' ' + URLAsShown(URL) +
                         u'\n' + other(30012) + u' ' + QString::number(Size) + u' ' +
                         mainForm.LanguageText(TLanguageSection::GeneralMessages, 13072);
    for (QLabel *label : {IconImage, FileLabel, SizeLabel})
        label->setToolTip(hint);
    showFileIcon();

    CentreOnMainWindow(this, mainForm);
    show();
    raise();
    activateWindow();
}

QString TDownloadCompleteDialogForm::other(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

void TDownloadCompleteDialogForm::placeLabels()
{
    // The labels must have shrunk or grown to their new texts before their sizes are measured.
    FileLabel->adjustSize();
    SizeLabel->adjustSize();
    const TCompleteLabelsPlace place = PlaceCompleteLabels(FileLabel->size(), SizeLabel->width(), width());
    IconImage->move(place.IconLeft, IconImage->y());
    FileLabel->move(place.FileLeft, place.FileTop);
    SizeLabel->move(place.SizeLeft, place.SizeTop);
}

void TDownloadCompleteDialogForm::showFileIcon()
{
    // A file type without an icon, or a name without an extension that yields none, gets the
    // program's own icon.
    QIcon icon = FileTypeIcon(QFileInfo(FileName).suffix());
    if (icon.isNull())
        icon = QApplication::windowIcon();
    const int side = ScaleByDPI(IconSize);
    IconImage->setPixmap(icon.pixmap(side, side));
}

void TDownloadCompleteDialogForm::ApplyLanguage()
{
    CaptionLabel->setText(other(30001));
    DontShowCheckBox->setText(other(30013));
    OpenFolderSpeedButton->setText(other(30016));
    OpenFolderSpeedButton->setToolTip(other(30017));
    CancelSpeedButton->setText(other(32306));
    CaptionSuffix = other(30000);
    QString caption;
    QString hint;
    mainForm.GetOpenCaptions(FileName, caption, hint);
    OpenSpeedButton->setText(caption);
    OpenSpeedButton->setToolTip(hint);
}

// The window has no skin parts of its own.
void TDownloadCompleteDialogForm::ApplySkin() {}

void TDownloadCompleteDialogForm::applyDontShow(bool enableBalloon)
{
    if (!DontShowCheckBox->isChecked())
        return;
    TProgrammOptions &options = mainForm.Options();
    options.ShowDownloadCompleteDialog = false;
    if (enableBalloon)
        mainForm.EnableCompleteBalloonOnce();
    options.Save();
}

// The window closes also when opening fails: the record has told the user why.
void TDownloadCompleteDialogForm::finishWith(bool (TDownloadFileData::*open)())
{
    // Hidden before the record acts, so that the window does not stand over what opens. The record
    // is marked as read first and then opened through the member the button chose; with no record
    // the window just hides.
    hide();
    if (FileData) {
        FileData->MarkAsRead(1);
        (FileData->*open)();
    }
}

void TDownloadCompleteDialogForm::OpenSpeedButtonClick()
{
    applyDontShow(true);
    finishWith(&TDownloadFileData::OpenFile);
}

void TDownloadCompleteDialogForm::OpenFolderSpeedButtonClick()
{
    applyDontShow(false);
    finishWith(&TDownloadFileData::OpenFolder);
}

void TDownloadCompleteDialogForm::CancelSpeedButtonClick()
{
    applyDontShow(false);
    hide();
}

// QDialog's own reject is not called, so Escape honours a ticked box exactly as the button does.
void TDownloadCompleteDialogForm::reject()
{
    CancelSpeedButtonClick();
}

void TDownloadCompleteDialogForm::keyPressEvent(QKeyEvent *event)
{
    // F1 counts only without modifiers; the other keys go on to QDialog, which handles Escape and
    // Enter.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        mainForm.ContentsActionExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The system menu's close only hides the window; it says nothing about the future.
void TDownloadCompleteDialogForm::closeEvent(QCloseEvent *event)
{
    // QDialog's version would call reject and so apply a ticked box; accepting the event here
    // keeps the options as they are.
    event->accept();
}
