#pragma once

#include <QDialog>
#include <QStringList>

#include "integration/DialUpWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class IMainForm;
class QTimer;

// The small stay-on-top window that dials an entry: the state of the dial, a time-stamped log, redials
// after a countdown until the attempts run out, and a connection below the minimum speed dialled again.
// Its host hears how it ended.
class TDialUpForm final : public QDialog, public IDialUpWindow
{
public:
    TDialUpForm(IMainForm &form, QWidget *parent, IDialUpHost &host);

    QLabel *StateLabel = nullptr;
    QPlainTextEdit *DialUpLogMemo = nullptr;
    QLabel *DialUpImage = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QPushButton *AdditionalSpeedButton = nullptr;
    QTimer *RedialTimer = nullptr;

    int Attempt = 0; // failed attempts so far
    // A dial is on: closing the window then hangs up and cancels.
    bool Dialling = false;

    bool IsVisible() const override { return isVisible(); }
    void StartDial(const QString &entry, IRemoteAccess &access, const QString &callbackNumber, int pauseSeconds,
                   int attempts) override;
    void PressCancel() override { CancelSpeedButtonClick(); }
    void ApplyLanguage() override;
    int Tag() const override { return tag; }
    void SetTag(int value) override { tag = value; }

    void AddLog(const QString &line, bool isError);
    // The step after a failed attempt: a countdown to the next one, or giving up.
    void Redial();
    void RedialTimerTimer();
    // A state of the running dial, on the GUI thread.
    void DialNotifier(quint32 state, quint32 error);
    void CancelSpeedButtonClick();
    // Escape closes the window as Cancel does.
    void reject() override { close(); }
    // Shows or hides the log; without a click it is hidden.
    void AdditionalSpeedButtonClick(bool clicked);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void dial();
    // The header line of the attempt about to start.
    void logAttempt();
    void connected();
    QString text(int id) const;
    bool failureText(quint32 error, QString &words) const;
    QString additionalCaption(bool shown) const;
    bool logShown() const;

    IMainForm &form;
    IDialUpHost &host;
    IRemoteAccess *Ras = nullptr;
    QString EntryName;
    QString CallbackNumber;
    int MaxAttempts = 0;
    int PauseSeconds = 0;
    int RedialCountdown = 0; // seconds to the next attempt
    // Texts 16010 to 16056: the prefixes, the countdown, the attempt header, the states and the reasons a
    // line ended for.
    QStringList StateTexts;
    int tag = 0;
    // Each dial's number: the states of a dial that was hung up or cancelled meanwhile are dropped.
    int dialSerial = 0;
};
