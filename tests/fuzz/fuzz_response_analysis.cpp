#include <QByteArray>

#include "foundation/URL.h"
#include "transfer/AnswerFraming.h"
#include "transfer/HTTPResponseAnalysis.h"

// A response header through the helpers that read names, sizes, framing, cookies and redirect targets
// from it. A framing with a negative length, a broken one without a reason or a span that ends before it
// starts stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString lineBreak = QStringLiteral("\r\n");
    const THTTPResponseHeader header(input, lineBreak);
    const TAnswerFraming framing = ReadAnswerFraming(input);
    if ((framing.Kind == TAnswerFraming::TKind::Length) != (framing.Length >= 0) ||
        (framing.Kind == TAnswerFraming::TKind::Broken) == framing.Fault.isEmpty())
        __builtin_trap();
    const std::optional<TContentRange> range = ReadContentRange(input);
    if (range && (range->First > range->Last || (range->Total >= 0 && range->Last >= range->Total)))
        __builtin_trap();
    for (const qint64 askedStart : {qint64(0), qint64(100), qint64(-100)})
        (void)AnswerFramingFault(input, header.Status, askedStart);
    if (ParseContentLength(header) < 0 || ParseTotalSize(header, true) < 0)
        __builtin_trap();
    const QString name = ParseDispositionName(header);
    if (name.contains(u'/') || name == u"." || name == u"..")
        __builtin_trap();
    (void)ParseContentType(header);
    const TURL current(QStringLiteral("http://files.test:8080/dir/page.php?x=1"));
    THTTPAnswerFlags flags;
    CollectSetCookies(header, current, flags);
    (void)ResolveLocation(current, header.Value(QLatin1StringView("location")));
    return 0;
}
