#pragma once

#include <QPointer>
#include <QString>

#include "dialogs/FileInfoF.h"

// Brings the text the user selected on the page that linked to a URL into a new download's comment. The
// page reports are in memory, so no thread is needed; the text is delivered on the GUI thread's next
// turn, and only while the add window still exists.
class TGetSelectedTextFromIEThread
{
public:
    static void Start(TFileInfoForm *form, const QString &url);
    static void Deliver(const QPointer<TFileInfoForm> &form, const QString &text);
};
