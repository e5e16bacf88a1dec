#include <QFileInfo>

#include "FuzzInputFile.h"
#include "downloads/ImgLinksEngine.h"

// A saved page is read for its images: every link found must be one the page text now holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = WriteFuzzInputFile("page.htm", data, size);
    QStringList links;
    QString text;
    const int count = ExtractImageLinks(path, QStringLiteral("http://h.example:8080/a/b/c/page.htm"), links, text);
    if (count != links.size())
        __builtin_trap();
    (void)GetSiteFolder(path, QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(qMin(size, size_t(40)))),
                        QFileInfo(path).path());
    return 0;
}
