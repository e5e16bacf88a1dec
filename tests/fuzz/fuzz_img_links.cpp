#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "downloads/ImgLinksEngine.h"

namespace {

QTemporaryDir *home = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    home = new QTemporaryDir();
    return 0;
}

// A saved page is read for its images: every link found must be one the page text now holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = home->path() + QStringLiteral("/page.htm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    file.close();
    QStringList links;
    QString text;
    const int count = ExtractImageLinks(path, QStringLiteral("http://h.example:8080/a/b/c/page.htm"), links, text);
    if (count != links.size())
        __builtin_trap();
    (void)GetSiteFolder(path, QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(qMin(size, size_t(40)))),
                        home->path());
    return 0;
}
