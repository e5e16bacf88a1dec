#include "FuzzInputFile.h"
#include "downloads/M3UEngine.h"

// A downloaded playlist is read for its entries: one line per counted entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = WriteFuzzInputFile("list.m3u8", data, size);
    QString lines;
    bool hasMedia = false;
    const int count = ParseM3UPlaylist(path, QStringLiteral("http://h.example/list/pl.m3u8"), lines, hasMedia);
    if (count != lines.count(QStringLiteral("\r\n")))
        __builtin_trap();
    return 0;
}
