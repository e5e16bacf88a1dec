/*
 * Leads a command from its parameter text to the object it works on: text to number, number to id,
 * id to download in the main window's list. Each step answers null or the caller's default, so
 * commands test the result before they use it.
 */
#include "integration/QKCommands.h"

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"
#include "services/MainWindowServices.h"
#include "widgets/IMainForm.h"

IMainForm *QKHostForm()
{
    return dynamic_cast<IMainForm *>(AppContext().MainWindow);
}

TDownloadFileList *QKDownloadList()
{
    IMainForm *form = QKHostForm();
    return form ? form->DownloadFileList() : nullptr;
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
    TDownloadFileList *list = QKDownloadList();
    // Text that is no number has become 0 above and so ends as null here, like a negative id.
    return id > 0 && list ? list->FindByID(id) : nullptr;
}
