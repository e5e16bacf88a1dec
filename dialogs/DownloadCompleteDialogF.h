#pragma once

#include <QDialog>
#include <QSize>

#include "services/DialogServices.h"

class IMainForm;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TDownloadFileData;

// Where the icon and the name and size labels stand in the window.
struct TCompleteLabelsPlace
{
    int IconLeft = 0;
    int FileLeft = 0;
    int FileTop = 0;
    int SizeLeft = 0;
    int SizeTop = 0;
};

// The name and the size stand on one line right of the icon, centred as a group; when the group does not
// fit the client width, the size goes on a second line under the name.
TCompleteLabelsPlace PlaceCompleteLabels(QSize fileLabel, int sizeLabelWidth, int clientWidth);

// The window that tells the user a download has finished and offers to open its file or folder. Its record
// makes it, reuses it for later completions and frees it; closing only hides it.
class TDownloadCompleteDialogForm final : public QDialog, public IDownloadCompleteWindow
{
    Q_OBJECT

public:
    TDownloadCompleteDialogForm(IMainForm &mainForm, TDownloadFileData *fileData);

    // IDownloadCompleteWindow
    void ShowForDownload(const QString &fileName, const QString &path, const QString &url,
                         qint64 size) override;
    void ApplyLanguage() override;
    void ApplySkin() override;

    QLabel *CaptionLabel = nullptr;
    QLabel *IconImage = nullptr;
    QLabel *FileLabel = nullptr;
    QLabel *SizeLabel = nullptr;
    QCheckBox *DontShowCheckBox = nullptr;
    QPushButton *OpenSpeedButton = nullptr;
    QPushButton *OpenFolderSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    TDownloadFileData *FileData = nullptr;
    QString FileName;
    QString FilePath;
    QString URL;
    qint64 Size = 0;
    QString CaptionSuffix;

    void OpenSpeedButtonClick();
    void OpenFolderSpeedButtonClick();
    void CancelSpeedButtonClick();

protected:
    // Escape is the cancel button.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    IMainForm &mainForm;
    QFrame *Bevel = nullptr;

    // A text of the windows' shared section.
    QString other(int id) const;
    void buildForm();
    void layOutForWidth(int clientWidth);
    int widthFittingName(const QString &titleSuffix) const;
    void placeLabels();
    void showFileIcon();
    // A ticked box turns the window off for the future; the open button also turns the tray's completion
    // balloon on once, so that finished downloads are still announced.
    void applyDontShow(bool enableBalloon);
    void finishWith(bool (TDownloadFileData::*open)());
};
