#include "integration/QKCommands.h"

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"
#include "mainwindow/MainF.h"

TMainForm *QKHostForm()
{
    return dynamic_cast<TMainForm *>(AppContext().MainWindow);
}

qint32 QKNumber(const QString &text, qint32 defaultValue)
{
    return parseInt32Strict(text).value_or(defaultValue);
}

qint32 QKTagNumber(const QString &parameters, const QString &tag, qint32 defaultValue)
{
    return QKNumber(GetTagValue(parameters, tag), defaultValue);
}

TDownloadFileData *QKDownloadOf(const QString &idText)
{
    const qint32 id = QKNumber(idText, 0);
    TMainForm *form = QKHostForm();
    if (id <= 0 || !form || !form->DownloadList)
        return nullptr;
    return form->DownloadList->FindByID(id);
}
