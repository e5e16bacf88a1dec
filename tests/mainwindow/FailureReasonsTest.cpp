#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/DownloadFileData.h"
#include "foundation/NetDeclarations.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"

namespace {

const QByteArray loggedError = "Error connection [1], Errorcode=1 Connection refused";

// A failed record of the list file, with its logged error and the stored reason given (none when empty).
QByteArray failedRecord(int id, const QByteArray &storedReason)
{
    QByteArray record = " <DownloadFile>\r\n<ID>" + QByteArray::number(id) +
                        "</ID>\r\n<URL>http://127.0.0.1:9/f" + QByteArray::number(id) +
                        ".bin</URL>\r\n<State>4</State>\r\n<escnames>1</escnames>\r\n"
                        "<SaveDir>/tmp/</SaveDir>\r\n<lasterror>" +
                        loggedError + "</lasterror>\r\n";
    if (!storedReason.isEmpty())
        record += "<lastreason>" + storedReason + "</lastreason>\r\n";
    return record + " </DownloadFile>\r\n";
}

} // namespace

// A failed row read from the list file says why: in the words of the language where its stored reason is
// whole, else in its logged words, as a list written before reasons were stored holds only those.
TEST(FailedRowsOfAListFile, SayTheirStoredReasonOrElseTheirLoggedError)
{
    struct Case
    {
        const char *name;
        QByteArray storedReason; // XML-escaped, as the list file holds it
        QString shown;           // after "Error: "
    };
    const Case cases[] = {
        {"a list from before stored reasons", {}, QString::fromLatin1(loggedError)},
        {"a whole reason", "[20401]", QStringLiteral("Connection refused")},
        {"a reason with fewer values than its text", "[20016,&quot;f3.bin&quot;]",
         QString::fromLatin1(loggedError)},
        {"a reason that is no JSON", "[20016,", QString::fromLatin1(loggedError)},
        {"a reason of no text", "[20999]", QString::fromLatin1(loggedError)},
    };
    const auto listWithFailedRows = [&cases](TMainFormParts &parts) {
        useRealDownloadList(parts);
        QDir().mkpath(AppContext().DataDir + "lists");
        QFile list(AppContext().DataDir + "lists/default.xml");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n   "
                   "NextID=\"9\">\r\n");
        int id = 0;
        for (const Case &c : cases)
            list.write(failedRecord(++id, c.storedReason));
        list.write("</DownloadList>\r\n");
    };
    CreatedForm created({}, {}, false, {}, listWithFailedRows);
    TMainForm &form = created.form();
    form.RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    ASSERT_EQ(rows.rowCount(), int(std::size(cases)));
    const int state = rows.Columns().indexOf(ColumnState);
    for (int row = 0; row < rows.rowCount(); ++row) {
        const Case &c = cases[rows.RowDownloadID(row) - 1];
        SCOPED_TRACE(c.name);
        const QString expected = DownloadStateNames[StateError] + QStringLiteral(": ") + c.shown;
        EXPECT_EQ(rows.index(row, state).data().toString(), expected);
        EXPECT_EQ(rows.index(row, state).data(Qt::ToolTipRole).toString(), expected);
    }
}
