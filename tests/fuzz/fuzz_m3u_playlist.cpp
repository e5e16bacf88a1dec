#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "downloads/M3UEngine.h"

namespace {

QTemporaryDir *home = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    home = new QTemporaryDir();
    return 0;
}

// A downloaded playlist is read for its entries: one line per counted entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = home->path() + QStringLiteral("/list.m3u8");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    file.close();
    QString lines;
    bool hasMedia = false;
    const int count = ParseM3UPlaylist(path, QStringLiteral("http://h.example/list/pl.m3u8"), lines, hasMedia);
    if (count != lines.count(QStringLiteral("\r\n")))
        __builtin_trap();
    return 0;
}
