#include <QByteArray>

#include "foundation/URL.h"
#include "transfer/HTTPResponseAnalysis.h"

// A response header through the helpers that read names, sizes, cookies and redirect targets from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString lineBreak = QStringLiteral("\r\n");
    const THTTPResponseHeader header(input, lineBreak);
    const QString name = ParseDispositionName(header);
    if (name.contains(u'/') || name == u"." || name == u"..")
        __builtin_trap();
    (void)ParseTotalSize(header, true);
    (void)ParseContentType(header);
    const TURL current(QStringLiteral("http://files.test:8080/dir/page.php?x=1"));
    THTTPAnswerFlags flags;
    CollectSetCookies(header, current, flags);
    (void)ResolveLocation(current, header.Value(QLatin1StringView("location")));
    return 0;
}
