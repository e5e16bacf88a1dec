#pragma once

#include <QDialog>
#include <QPointer>

#include "services/DialogServices.h"

class IMainForm;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TDownloadFileData;

// The window that asks for a user name and password when a server refuses a download for lack of them.
// Its record makes it on the first refusal, reuses it and frees it; closing only hides it. Left alone it
// hides itself after five minutes.
class TLoginDialogForm final : public QDialog, public ILoginWindow
{
    Q_OBJECT

public:
    // owner: the window the dialog stays over (the main window's when null).
    TLoginDialogForm(IMainForm &mainForm, TDownloadFileData *fileData, QWidget *owner);

    // ILoginWindow
    void ShowForDownload(const QString &message) override;
    void ApplyLanguage() override;
    void ApplySkin() override;

    QLabel *InfoLabel = nullptr;
    QLabel *_ServerLabel = nullptr;
    QLineEdit *ServerEdit = nullptr;
    QLabel *UserLabel = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLabel *PasswordLabel = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QCheckBox *AddToSiteListCheckBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QTimer *CloseTimer = nullptr;
    // The seconds left before the window hides itself.
    int CloseTimerTag = 0;

    TDownloadFileData *FileData = nullptr;

    void OkSpeedButtonClick();
    void CloseTimerTimer();
    void UserEditChange(const QString &text);
    void PasswordEditChange(const QString &text);

protected:
    // A hidden window no longer counts down, and one hidden without OK tells the download so; one the window
    // system hides (minimised, with its owner or alone) still waits for its answer.
    void hideEvent(QHideEvent *event) override;
    // Back on the screen after the window system hid it, the window counts down again.
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;
    QPointer<QWidget> owner;
    // The message shown; empty for the general one.
    QString message;
    // OK hides the window: that is an answer.
    bool answering = false;
    // The window system hid the window while it counted down.
    bool countdownHeld = false;

    void buildForm();
    void fitInfoLabel();
    void fitWidthToTexts();
    void stayOverOwner();
};
