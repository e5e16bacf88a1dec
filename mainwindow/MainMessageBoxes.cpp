#include "mainwindow/MainF.h"

#include <algorithm>

#include <QCoreApplication>
#include <QScopeGuard>

#include "dialogs/MessageF.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"

namespace {

constexpr int ApplyToAllQuestion = 14210;

// A box during the start (whether to resume) comes over the window, never before it; a start that keeps
// the window hidden leaves it so.
void showBeforeStartUpBox(TMainForm &form)
{
    if (form.ShowMainForm && !form.testAttribute(Qt::WA_WState_ExplicitShowHide))
        form.show();
}

} // namespace

int TMainForm::ShowMessageBox(int icon, const QString &caption, const QString &text, int seconds,
                              const QString &buttons, const QString &defaultButton, bool modeless, bool onTop,
                              QWidget *owner, const QString &yesCaption, const QString &renameCaption)
{
    if (!owner)
        showBeforeStartUpBox(*this);
    ++OpenMessageBoxes;
    if (modeless) {
        // The box outlives this call: it counts as open, and lives, until it is answered.
        auto *box = new TMessageForm(owner ? owner : this, onTop);
        connect(box, &QDialog::finished, this, [this, box] {
            --OpenMessageBoxes;
            box->deleteLater();
        });
        return box->Execute(icon, caption, text, seconds, buttons, defaultButton, true, yesCaption,
                            renameCaption);
    }
    const auto closed = qScopeGuard([this] { --OpenMessageBoxes; });
    TMessageForm box(owner ? owner : this, onTop);
    return box.Execute(icon, caption, text, seconds, buttons, defaultButton, false, yesCaption,
                       renameCaption);
}

int TMainForm::ShowMessageBoxVar(int &answer, int icon, const QString &caption, const QString &text, int seconds,
                                 const QString &buttons, const QString &defaultButton, bool modeless, bool onTop,
                                 QWidget *owner, const QString &yesCaption, const QString &renameCaption)
{
    answer = ShowMessageBox(icon, caption, text, seconds, buttons, defaultButton, modeless, onTop, owner,
                            yesCaption, renameCaption);
    return answer;
}

int TMainForm::ShowMessageBoxOnce(int icon, int messageId, const QString &caption, const QString &text,
                                  int seconds, const QString &buttons, const QString &defaultButton,
                                  bool modeless, bool onTop, QWidget *owner, const QString &yesCaption,
                                  const QString &renameCaption)
{
    const QString key = QString::number(messageId) + u'=';
    const qsizetype found = RememberedAnswers.indexOf(key);
    if (found >= 0) {
        const qsizetype start = found + key.size();
        const QString number = RememberedAnswers.mid(start, RememberedAnswers.indexOf(u'&', start) - start);
        // An entry that cannot be read counts as absent: the question is asked again.
        bool isNumber = false;
        int remembered = number.toInt(&isNumber);
        remembered = isNumber ? qMax(remembered, 0) : 0;
        // A long run of reused answers still lets the window breathe now and then.
        if (AnswerReuseCount % 20 == 0) {
            AnswerReuseCount = 1;
            QCoreApplication::processEvents();
        } else {
            ++AnswerReuseCount;
        }
        if (remembered != 0)
            return remembered;
    }
    if (!DownloadList || (DownloadList->GetBusyCount(false) < 2 && messageId != ApplyToAllQuestion))
        return ShowMessageBox(icon, caption, text, seconds, buttons, defaultButton, modeless, onTop, owner,
                              yesCaption, renameCaption);
    bool askAgain = true;
    const int answer = ShowMessageBoxDontAsk(icon, caption, text, seconds, buttons, defaultButton,
                                             MainText(14102), askAgain, onTop, modeless, yesCaption,
                                             renameCaption);
    if (askAgain || answer == MessageBoxCancel)
        return answer;
    forgetAnswer(messageId);
    RememberedAnswers += key + QString::number(answer) + u'&';
    return answer;
}

int TMainForm::ShowMessageBoxOnceVar(int &answer, int icon, int messageId, const QString &caption,
                                     const QString &text, int seconds, const QString &buttons,
                                     const QString &defaultButton, bool modeless, bool onTop, QWidget *owner,
                                     const QString &yesCaption, const QString &renameCaption)
{
    answer = ShowMessageBoxOnce(icon, messageId, caption, text, seconds, buttons, defaultButton, modeless, onTop,
                                owner, yesCaption, renameCaption);
    return answer;
}

void TMainForm::forgetAnswer(int messageId)
{
    const QString key = QString::number(messageId) + u'=';
    const qsizetype found = RememberedAnswers.indexOf(key);
    if (found < 0)
        return;
    const qsizetype end = RememberedAnswers.indexOf(u'&', found);
    RememberedAnswers.remove(found, end < 0 ? RememberedAnswers.size() - found : end - found + 1);
}

int TMainForm::ShowMessageBoxDontAsk(int icon, const QString &caption, const QString &text, int seconds,
                                     const QString &buttons, const QString &defaultButton,
                                     const QString &checkBoxCaption, bool &option, bool onTop, bool modeless,
                                     const QString &yesCaption, const QString &renameCaption)
{
    showBeforeStartUpBox(*this);
    TMessageForm box(this, onTop);
    box.Options = ProgrammOptions.get();
    return box.ExecuteDontShowAgain(icon, caption, text, seconds, buttons, defaultButton, checkBoxCaption, option,
                                    modeless, yesCaption, renameCaption);
}

int TMainForm::ShowMessageBoxWithCheckBox(int icon, const QString &caption, const QString &text, int seconds,
                                          const QString &buttons, const QString &defaultButton,
                                          const QString &checkBoxCaption, bool &ticked, bool onTop, bool modeless,
                                          const QString &yesCaption, const QString &renameCaption)
{
    showBeforeStartUpBox(*this);
    TMessageForm box(this, onTop);
    return box.ExecuteWithCheckBox(icon, caption, text, seconds, buttons, defaultButton, checkBoxCaption, ticked,
                                   modeless, yesCaption, renameCaption);
}

int TMainForm::ShowMessageBox(const TMessageBox &box)
{
    return ShowMessageBox(box.Icon, box.Caption, box.Text, box.CountdownSeconds, box.Buttons, box.DefaultButton,
                          box.Modeless, box.StayOnTop, qobject_cast<QWidget *>(box.Owner), box.YesCaption,
                          box.RenameCaption);
}

int TMainForm::ShowMessageBoxOnce(int messageId, const TMessageBox &box)
{
    return ShowMessageBoxOnce(box.Icon, messageId, box.Caption, box.Text, box.CountdownSeconds, box.Buttons,
                              box.DefaultButton, box.Modeless, box.StayOnTop, qobject_cast<QWidget *>(box.Owner),
                              box.YesCaption, box.RenameCaption);
}

// A check box that is not bound to an option switches only the caller's flag off.
int TMainForm::ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                                     bool askAgainIsOption)
{
    showBeforeStartUpBox(*this);
    TMessageForm form(this, box.StayOnTop);
    form.Options = askAgainIsOption ? ProgrammOptions.get() : nullptr;
    return form.ExecuteDontShowAgain(box.Icon, box.Caption, box.Text, box.CountdownSeconds, box.Buttons,
                                     box.DefaultButton, checkBoxCaption, askAgain, box.Modeless, box.YesCaption,
                                     box.RenameCaption);
}

int TMainForm::AskAboutIgnoredURL(int icon, const QString &caption, const QString &text, int seconds,
                                  QString &link)
{
    TMessageForm box(this, false);
    // With every slot taken the question is asked all the same, only no later link can answer it.
    const auto slot = std::find(MessageWindows.begin(), MessageWindows.end(), nullptr);
    if (slot != MessageWindows.end())
        *slot = &box;
    const auto unregister = qScopeGuard([&] {
        if (slot != MessageWindows.end())
            *slot = nullptr;
    });
    return box.AskIgnoredURL(icon, caption, text, seconds, link);
}

int TMainForm::AskAboutIgnoredURL(int icon, const QString &caption, QString &link, int countdownSeconds,
                                  const QString &text)
{
    return AskAboutIgnoredURL(icon, caption, text, countdownSeconds, link);
}

TMessageForm &TMainForm::UseCountdownBox()
{
    if (!CountdownBox)
        CountdownBox = new TMessageForm(this);
    return *CountdownBox;
}

bool TMainForm::IsMessageBoxOpen() const
{
    return OpenMessageBoxes > 0;
}
