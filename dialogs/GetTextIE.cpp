/*
 * Looks up the selected text at once and, if there is any, queues its delivery to the window.
 */
#include "dialogs/GetTextIE.h"

#include <QCoreApplication>

#include "integration/ExtFuncIE.h"

void TGetSelectedTextFromIEThread::Start(TFileInfoForm *form, const QString &url)
{
    const QString text = GetBrowserSelectedTextForLink(url);
    if (text.isEmpty())
        return;
    // The context is the application object, which outlives the form; the guarded pointer turns
    // null if the form is destroyed before the call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [window = QPointer<TFileInfoForm>(form), text] { Deliver(window, text); },
        Qt::QueuedConnection);
}

void TGetSelectedTextFromIEThread::Deliver(const QPointer<TFileInfoForm> &form, const QString &text)
{
    if (form && !text.isEmpty())
        form->SetCommentIfEmpty(text);
}
