#pragma once

#include <QDialog>
#include <QString>
#include <array>

class IMainForm;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TProgrammOptions;
struct TMessageBox;

// What the countdown box does when its count runs out or OK is pressed.
enum TCountdownAction : int
{
    CountdownNone = -1, // every box but the countdown box
    CountdownShutDown = 0,
    CountdownHangUp = 1,
    CountdownExit = 2,
    CountdownHangUpAndExit = 12,
    CountdownHibernate = 13,
    CountdownStandBy = 14
};

// The program's own message and question box. One box answers one question; the countdown takes the
// default button's answer when it runs out.
class TMessageForm final : public QDialog
{
    Q_OBJECT

public:
    // A box on top is a window of its own above every other; any other box belongs to owner. A box
    // made while an add-download window of mainForm shows is on top too.
    TMessageForm(IMainForm &mainForm, QWidget *owner, bool stayOnTop);
    // The plain box of owner, as the long-lived countdown box is made: never on top by itself.
    TMessageForm(IMainForm &mainForm, QWidget *owner);

    // Answers 1 OK, 2 Cancel or closed, 6 Yes or Replace, 7 No or Rename; 0 at once when modeless. The
    // box's owner and staying on top are the constructor's: of box it takes the rest.
    int Execute(const TMessageBox &box);
    // A ticked box switches option off and saves the options; with option off no check box shows.
    int ExecuteDontShowAgain(const TMessageBox &box, const QString &checkBoxCaption, bool &option);
    // With ticked on the check box shows ticked, and ticked takes its state back; nothing is saved.
    int ExecuteWithCheckBox(const TMessageBox &box, const QString &checkBoxCaption, bool &ticked);

    // Shows the countdown box without waiting: OK or the end of the count runs action (a
    // TCountdownAction), Cancel hides the box.
    void StartActionCountdown(int icon, const QString &caption, const QString &text, int seconds, int action);
    // Runs Action and hides the box.
    void PerformAction();
    // The question about a link the program does not take: open it in the browser, replace it (answer
    // 1, link replaced), download it as a page (6) or Cancel (2). Of box it takes the icon, caption, text
    // and countdown.
    int AskIgnoredURL(const TMessageBox &box, QString &link);

    // One second of the countdown.
    void TimerTimer();
    // True when the key was consumed.
    bool FormShortCut(int key);

    QLabel *InfoImage = nullptr;
    QLabel *InfoLabel = nullptr;
    QFrame *Bevel = nullptr;
    QCheckBox *DontShowCheckBox = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QTimer *Timer = nullptr;
    int TimerTag = 0; // remaining seconds; -1 once the count has passed zero
    // A box given no count never answers by itself.
    bool Counting = false;

    QPushButton *DefaultButton = nullptr;
    QString DefaultCaption;
    int Action = -1;
    bool IgnoredURLMode = false;
    bool StayOnTop = false;
    QString Link;
    // The options that a ticked "do not show again" box saves; none: nothing is saved.
    TProgrammOptions *Options = nullptr;

    static constexpr int DesignedClientWidth = 334;
    static constexpr int DesignedClientHeight = 124;
    static constexpr int DesignedButtonWidth = 100;
    static constexpr int DesignedButtonHeight = 30;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

    void BitBtn1Click();
    void BitBtn2Click();
    // The third and the fourth button.
    void BitBtn3Click(QPushButton *button);

private:
    IMainForm &mainForm;

    void assignButtons(const QString &buttons, const QString &defaultButton, const QString &yesCaption,
                       const QString &renameCaption);
    void assign(QPushButton *button, int answer, const QString &caption, bool isDefault);
    void buildControls();
    void hideButtons();
    void layOut(int icon, const QString &caption, const QString &text, bool replace);
    void showIconAndText(int icon, const QString &caption, const QString &text);
    void placeButtonRow(int clientWidth, int bottomMargin);
    void startCount(int seconds);
    int run(int seconds, bool modeless);
    void answerWith(QPushButton *button);
    void creep();
    int askForNewLink();
    std::array<QPushButton *, 4> buttons() const { return {BitBtn1, BitBtn2, BitBtn3, BitBtn4}; }
};
