#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "widgets/DialogPickers.h"
#include "fakes/CallRecorder.h"

// Scripted pickers: each call is recorded with its texts and answered with the next scripted answer;
// without one the dialog counts as cancelled.
class FakeDialogPickers final : public IDialogPickers, public CallRecorder
{
public:
    QStringList OpenFileAnswers;
    // An empty optional cancels the input box.
    QList<std::optional<QString>> InputAnswers;
    // Runs while an input box is open.
    std::function<void()> WhileInputOpen;

    QString ChooseOpenFile(QWidget *, const QString &title, const QString &filter, const QString &startPath,
                           bool mustExist) override
    {
        record(QStringLiteral("ChooseOpenFile"), title, filter, startPath, mustExist);
        return OpenFileAnswers.isEmpty() ? QString() : OpenFileAnswers.takeFirst();
    }
    bool InputQuery(QWidget *, const QString &caption, const QString &prompt, QString &text) override
    {
        record(QStringLiteral("InputQuery"), caption, prompt, text);
        if (WhileInputOpen)
            WhileInputOpen();
        const std::optional<QString> answer = InputAnswers.isEmpty() ? std::nullopt : InputAnswers.takeFirst();
        if (answer)
            text = *answer;
        return answer.has_value();
    }
};
