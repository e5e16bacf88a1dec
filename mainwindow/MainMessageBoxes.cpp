#include "mainwindow/MainF.h"

#include <algorithm>

#include <QCoreApplication>
#include <QScopeGuard>

#include "dialogs/MessageF.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"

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

int TMainForm::ShowMessageBox(const TMessageBox &box)
{
    if (box.Modeless) {
        ShowModelessMessageBox(box);
        return 0;
    }
    QWidget *owner = messageBoxOwner(box);
    ++OpenMessageBoxes;
    const auto closed = qScopeGuard([this] { --OpenMessageBoxes; });
    TMessageForm form(*this, owner, box.StayOnTop);
    return form.Execute(box);
}

// The box outlives this call: it counts as open, and lives, until it is answered or closed.
QPointer<QDialog> TMainForm::ShowModelessMessageBox(const TMessageBox &box)
{
    auto *form = new TMessageForm(*this, messageBoxOwner(box), box.StayOnTop);
    ++OpenMessageBoxes;
    connect(form, &QDialog::finished, this, [this, form] {
        --OpenMessageBoxes;
        form->deleteLater();
    });
    TMessageBox modeless = box;
    modeless.Modeless = true;
    form->Execute(modeless);
    return form;
}

QWidget *TMainForm::messageBoxOwner(const TMessageBox &box)
{
    if (auto *owner = qobject_cast<QWidget *>(box.Owner))
        return owner;
    showBeforeStartUpBox(*this);
    return this;
}

int TMainForm::ShowMessageBoxOnce(int messageId, const TMessageBox &box)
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
        return ShowMessageBox(box);
    bool askAgain = true;
    const int answer = ShowMessageBoxDontAsk(box, MainText(14102), askAgain, true);
    if (askAgain || answer == MessageBoxCancel)
        return answer;
    forgetAnswer(messageId);
    RememberedAnswers += key + QString::number(answer) + u'&';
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

// A check box that is not bound to an option switches only the caller's flag off.
int TMainForm::ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                                     bool askAgainIsOption)
{
    showBeforeStartUpBox(*this);
    TMessageForm form(*this, this, box.StayOnTop);
    form.Options = askAgainIsOption ? ProgrammOptions.get() : nullptr;
    return form.ExecuteDontShowAgain(box, checkBoxCaption, askAgain);
}

int TMainForm::ShowMessageBoxWithCheckBox(const TMessageBox &box, const QString &checkBoxCaption,
                                          bool &ticked)
{
    showBeforeStartUpBox(*this);
    TMessageForm form(*this, this, box.StayOnTop);
    return form.ExecuteWithCheckBox(box, checkBoxCaption, ticked);
}

int TMainForm::AskAboutIgnoredURL(const TMessageBox &box, QString &link)
{
    TMessageForm form(*this, this, false);
    // With every slot taken the question is asked all the same, only no later link can answer it.
    const auto slot = std::find(MessageWindows.begin(), MessageWindows.end(), nullptr);
    if (slot != MessageWindows.end())
        *slot = &form;
    const auto unregister = qScopeGuard([&] {
        if (slot != MessageWindows.end())
            *slot = nullptr;
    });
    return form.AskIgnoredURL(box, link);
}

TMessageForm *TMainForm::FindQuestionForFileName(const QString &fileName) const
{
    for (TMessageForm *box : MessageWindows)
        if (box && box->isVisible() && TURL(box->Link).FileName == fileName)
            return box;
    return nullptr;
}

bool TMainForm::PassLinkToOpenQuestion(const QString &url)
{
    const TURL parsed(url);
    TMessageForm *box = parsed.Valid ? FindQuestionForFileName(parsed.FileName) : nullptr;
    if (!box)
        return false;
    box->Link = url;
    box->done(MessageBoxOK);
    return true;
}

TMessageForm &TMainForm::UseCountdownBox()
{
    // Owned by no window: it counts for a user who may have gone, so it shows when the main window is
    // minimised too, which would take an owned box along.
    if (!CountdownBox)
        CountdownBox = new TMessageForm(*this, nullptr);
    return *CountdownBox;
}
