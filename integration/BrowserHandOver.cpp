/*
 * Moves two values out of a hand-over: a page report goes to the page reports, a list of links
 * becomes the hand-off file. An empty value is skipped, so a hand-over that carries neither
 * changes nothing.
 */
#include "integration/BrowserHandOver.h"

#include "foundation/HandOffFile.h"
#include "integration/ExtFuncIE.h"
#include "widgets/HandOverValues.h"
#include "platform/ExtensionValues.h"
#include "platform/HandOverFrame.h"

namespace {

// The list is the page's address on its first line, then a line per link: its address, a tab and its
// description.
void writeLinkList(const QString &text)
{
    QStringList lines = text.split(u'\n');
    THandOffList list;
    // Splitting even an empty text yields one element, so there is a first line to take.
    list.PageReferer = lines.takeFirst();
    for (const QString &line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        // Without a tab this is -1; left(-1) then gives the whole line as the address.
        const qsizetype tab = line.indexOf(u'\t');
        list.Links.append(THandOffLink{.URL = line.left(tab),
                                       .Comment = tab < 0 ? QString() : line.mid(tab + 1),
                                       .Referer = list.PageReferer});
    }
    if (!writeHandOffFile(list))
        qWarning("Hand-over: the links of a browser page could not be written to the hand-off file");
}

} // namespace

void TakeBrowserValues(THandOverValues &values)
{
    const QString page = values.Take(BrowserPageValueName);
    if (!page.isEmpty())
        BrowserPageReports().AddReport(page);
    const QString links = values.Take(AddingURLsListValueName);
    if (!links.isEmpty())
        writeLinkList(links);
}
