#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>

#include "dialogs/SectionMap.h"
#include "foundation/DateTimeValue.h"
#include "services/DialogServices.h"
#include "transfer/PartTable.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class IMainForm;
class QPushButton;
class TCutLabel;
class TDownloadFileData;
class TImageList;
class TSkinImages;

// The window that shows one running download. Its record creates it, feeds it through the operations
// below and frees it; closing only hides it.
class TDownloadProgressForm final : public QWidget, public IDownloadProgressWindow
{
    Q_OBJECT

public:
    // What the pause button does when pressed.
    enum class TPauseRole
    {
        Start,
        Resume,
        Pause
    };

    explicit TDownloadProgressForm(IMainForm &mainForm);
    ~TDownloadProgressForm() override;

    void SetFileData(TDownloadFileData *data);

    // IDownloadProgressWindow
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;
    bool IsForeground() const override;
    void PlaceNear(const IDownloadProgressWindow *other) override;
    void SetFileName(const QString &name) override;
    void SetURL(const QString &url) override;
    void SetInfo(const QString &pathText) override;
    void SetState(int state, const QString &statusText) override;
    void SetProgressWithSections(const TDownloadParts &parts, int speed, qint64 timeSpent, qint64 timeLeft,
                                 qint64 downloaded, qint64 size) override;
    void SetProgress(int speed, qint64 timeSpent, bool oneBar, qint64 timeLeft, qint64 downloaded,
                     qint64 size) override;
    // Full refreshes from the record, with and without its transfer's part table.
    void UpdateAllWithSections() override;
    void UpdateAll() override;
    void SetResumeSupport(int support) override;
    void SetElapsedTime(qint64 seconds) override;
    void SetComment(const QString &text) override;
    void PaintSections(bool force) override;
    void RotateBanner() override;
    void SyncTaskbarProgress() override;
    void ApplyLanguage() override;
    void ApplySkin() override;
    bool IsIdle() const override { return UpdateDepth <= 0; }

    // The one-bar progress; totalChanged redraws the background first.
    void PaintPlainProgress(bool totalChanged);
    // The section map's steps for the current figures (what PaintSections draws).
    QList<TSectionMapDraw> SectionDraws(bool force);
    // The opinions link is shown only for a download the portal may hear of, and only with a portal.
    void UpdateOpinionLink();
    void UpdatePlayButton();
    // A banner for the download's file extension, its link kept for a click.
    void ChooseBanner();

    // Handlers.
    void PauseResumeButtonClick();
    void BannerImageClick();
    void PropertiesSpeedButtonClick();
    void PlaySpeedButtonClick();
    void OpinionLabelClick();
    void AdditionalPopupMenuPopup();
    void CopyURLMenuItemClick();
    void CopyURLDescriptionMenuItemClick();
    void DeleteMenuItemClick();
    void SheduleMenuItemClick();
    void PreviewZIPMenuItemClick();
    void GetZIPContentsMenuItemClick();
    void FindMirrorsMenuItemClick();
    void ShowLogMenuItemClick();
    void SaveFullLogToFileMenuItemClick();
    void CommentMemoEnter();
    void CommentMemoExit();
    // Any click on the section map opens the main window's map menu there.
    void SIPaintBoxClick(const QPoint &globalPos);
    // A click on the main panel (and Ctrl+Enter) ends comment editing.
    void FormPanelClick();

    // Fields.
    qint32 UpdateDepth = 0;
    TDownloadFileData *FileData = nullptr;
    QString FileName;
    TDownloadParts Sections;
    qint64 TotalSize = 0;
    qint64 DownloadedSize = 0;
    qint32 Percent = -1;
    quint8 State = 0;
    quint8 ResumeSupport = 0;
    qint32 Speed = 0;
    QString PauseCaption;
    QString StartCaption;
    QString OfText;
    QString StartHint;
    QString PauseHint;
    QString ResumeCaption;
    QString ResumeHint;
    QString BytesText;
    QString EmptyCommentHint;
    QString EditCommentHint;
    QString MapHint;
    QString InfoPrefix;
    qint32 ResumeImageIndex = -1;
    QString BannerLink;
    bool BannerSeen = false;
    TDateTime BannerTime = 0;
    bool PlainBarDrawn = false;
    QString CaptionPrefix;
    TPauseRole PauseRole = TPauseRole::Start;

    // Controls. The caption labels carry the object names with a leading underscore ("_UrlLabel").
    QWidget *bnrPanel = nullptr;
    QLabel *BannerImage = nullptr;
    QLabel *BannerGIFAnimator = nullptr; // shows an animated banner
    QWidget *FormPanel = nullptr;
    QLabel *URLImage = nullptr;
    QLabel *UrlLabelCaption = nullptr;
    QLineEdit *UrlLabel = nullptr;
    QWidget *SIPaintBox = nullptr;
    TCutLabel *StatusLabel = nullptr; // a long reason is cut, whole in its hint: the window keeps its width
    QLabel *DownloadedLabelCaption = nullptr;
    QLabel *DownloadedLabel = nullptr;
    QLabel *SpeedLabelCaption = nullptr;
    QLabel *SpeedLabel = nullptr;
    QLabel *TimeLeftLabelCaption = nullptr;
    QLabel *TimeLeftLabel = nullptr;
    QLabel *DownloadTimeLabelCaption = nullptr;
    QLabel *DownloadTimeLabel = nullptr;
    QLabel *ResumeLabelCaption = nullptr;
    QLabel *ResumeLabel = nullptr;
    QWidget *ResumePaintBox = nullptr;
    QPlainTextEdit *CommentMemo = nullptr;
    QPushButton *PauseResumeButton = nullptr;
    QPushButton *PropertiesSpeedButton = nullptr;
    QPushButton *PlaySpeedButton = nullptr;
    QLabel *OpinionImage = nullptr;
    QLabel *OpinionLabel = nullptr;
    QLabel *AdditionalImage = nullptr;
    QLabel *AdditionalLabel = nullptr;
    QLabel *IndicatorLabel = nullptr;
    QMenu *AdditionalPopupMenu = nullptr;
    QAction *CopyURLMenuItem = nullptr;
    QAction *CopyURLDescriptionMenuItem = nullptr;
    QAction *DeleteMenuItem = nullptr;
    QAction *SheduleMenuItem = nullptr;
    QAction *PreviewMenuItem = nullptr;
    QAction *PreviewZIPMenuItem = nullptr;
    QAction *GetZIPContentsMenuItem = nullptr;
    QAction *FindMirrorsMenuItem = nullptr;
    QAction *ShowLogMenuItem = nullptr;
    QAction *SaveFullLogToFileMenuItem = nullptr;

    // The map as last drawn; the paint box shows it.
    QImage MapCanvas;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    IMainForm &mainForm;

    void FormCreate();
    void FormShow();
    void buildControls();
    QLayout *buildFigures();
    QLayout *buildButtons();
    void buildPopupMenu();
    void updateAll(const TDownloadParts *parts);
    void showPauseRole();
    void showProgressCaption();
    void showDownloadedSize();
    void showSpeed();
    void applyMapDraws(const QList<TSectionMapDraw> &draws);
    TSectionMapState mapState() const;
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void copyURLWithComment(const QString &url);
    void copySelection(QWidget *edit);
    void storeChangedComment();
    void paintResumeImage();
    // One of the skin's picture lists; empty without a skin.
    const QList<QPixmap> &skinList(TImageList TSkinImages::*list) const;
    // A glyph of the window's own buttons; none when the skin has none.
    QIcon buttonGlyph(int image) const;
    void showPauseGlyph();
    void showMemoColours(bool editing);
    void setLinkUnderlined(QLabel *label, bool underlined);
};
