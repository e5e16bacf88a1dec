#pragma once

#include <QStringList>
#include <QWidget>

class IMainForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The problem-report window: the user describes a problem, and the message, with the main settings, the
// system's name and a download's log file if asked, goes to the user's mail program, as a "mailto:" link or,
// when that would be too long, as a message file. It keeps its contents between showings.
class TReportForm final : public QWidget
{
public:
    TReportForm(IMainForm &mainForm, bool foreignUI, QWidget *parent = nullptr);

    QLabel *ExplanationLabel = nullptr;
    QLabel *ProblemLabel = nullptr;
    QComboBox *ProblemComboBox = nullptr;
    QLabel *MessageLabel = nullptr;
    QPlainTextEdit *MessageMemo = nullptr;
    QLabel *AttachLabel = nullptr;
    QLineEdit *AttachFileNameEdit = nullptr;
    QToolButton *OpenLogSpeedButton = nullptr;
    QCheckBox *IncludePOCheckBox = nullptr;
    QCheckBox *IncludeWICheckBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *HelpSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    // The texts of the language in use, its problem types among them, and the message's starting text.
    void ApplyLanguage(bool foreignUI);
    void ProblemComboBoxChange();
    void OpenLogSpeedButtonClick();
    // Hands the message to the mail program and closes the window; without a mail program that takes it,
    // the window stays and says where the message was saved to send by hand.
    void OkSpeedButtonClick();
    void HelpSpeedButtonClick();
    // The message's lines: the user's text, the version and what the boxes add.
    QStringList BodyLines() const;

private:
    void buildForm();
    QStringList settingsLines() const;
    QStringList attachedLogLines() const;
    QString text(int id) const;
    bool writeMessageFile(const QString &path, const QString &subject, const QStringList &body);
    void keepForLaterSending(const QString &path, const QString &subject, const QStringList &body);

    IMainForm &mainForm;
    bool foreign = true;
};
