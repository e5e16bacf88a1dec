#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "integration/DialUpWindow.h"
#include "integration/RemoteAccess.h"

class QAction;
class TDownloadFile;
class TMainForm;

// What the construction's parts make for the dial-up area; empty: the program's own.
struct TDialUpParts
{
    std::function<std::unique_ptr<IRemoteAccess>()> NewRemoteAccess;
    std::function<std::unique_ptr<IDialUpWindow>(TMainForm &form)> NewDialUpWindow;
};

// Dialling a connection before downloading, hanging it up, the watch over it while downloading, and
// whether the Internet can be reached at all. The Dial command's tag: above -2 not set up yet, -2 ready,
// -8 to -3 a pause of six ticks after a dial, a hang-up or an attempt to adopt a connection.
class TDialUp final : public QObject, public IDialUpHost
{
public:
    TDialUp(TMainForm &form, TDialUpParts parts);
    ~TDialUp() override;

    // Makes the remote-access object where the system has the service; without it dial-up goes off.
    bool InitDialUp();
    // Dials the options' entry in the dial window.
    void StartDialUp();
    // Dials entry in the dial window unless it is shown already; nothing without the dial-up object.
    void DialEntry(const QString &entry, int attempts, int pauseSeconds);
    void DialUpCancelled() override;
    void DialUpConnected() override;
    // The main window was minimised, or is shown again: a dial window left open after connecting while
    // it was minimised closes then.
    void MarkDialWindowMinimised();
    void ReleaseDialWindowMark();
    // Closes the dial window when it is shown.
    void CloseDialWindow();
    // False without a route outside; with dial-up on (and other connections not counting) only an active
    // connection of the entry counts, which is then adopted.
    bool IsConnectionUp();
    // The tick's watch: a lost line while downloading is reported as a network error.
    void CheckDialUpConnection();
    // The tick's count through the pause after a dial or hang-up.
    void CountDialPause();

    void DialActionUpdate();
    void DialActionExecute();
    QString DialActionHint() const;

    QAction *DialAction = nullptr;
    int DialTag = 0;
    std::unique_ptr<IRemoteAccess> Ras;
    std::unique_ptr<IDialUpWindow> DialUpForm;
    qint64 LastDialCheckTick = 0;

    static constexpr int ReadyTag = -2;
    static constexpr int PauseStartTag = -8;
    static constexpr int DisconnectedImage = 57;
    static constexpr int ConnectedImage = 58;
    static constexpr int UnlimitedAttempts = 100000000;

private:
    bool dialWindowVisible() const;
    TDownloadFile *updateCheckTransfer() const;

    TMainForm &form;
    TDialUpParts parts;
};
