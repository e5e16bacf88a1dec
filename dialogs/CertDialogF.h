#pragma once

#include <QDialog>

class IMainForm;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the client certificate and private-key files a TLS server wants; it only edits the two names,
// the transfer reads the files.
class TCertDialogForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TCertDialogForm(IMainForm &mainForm);

    // Shows the window modally for host with both names; they come back as left in the edits whatever
    // the answer. 1 for OK, 2 for Cancel or a closed window.
    int Execute(const QString &host, QString &certificateFile, QString &privateKeyFile);

    QLabel *InfoLabel = nullptr;
    QLabel *CertFileNameLabel = nullptr;
    QLineEdit *CertificatFileNameEdit = nullptr;
    QLabel *PKFileNameLabel = nullptr;
    QLineEdit *PKFileNameEdit = nullptr;
    QPushButton *ChangeCertFileNameButton = nullptr;
    QPushButton *ChangePKFileNameButton = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    QString Host;
    QString CertDialogTitle;
    QString KeyDialogTitle;

    void ChangeCertFileNameButtonClick();
    void ChangePKFileNameButtonClick();

protected:
    // Closing is Cancel.
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;

    void buildForm();
    void applyLanguage();
    void chooseInto(QLineEdit *edit, const QString &title);
};
