#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

// Parsers that read from disk get each input written to one file in a folder of this run.
inline QString WriteFuzzInputFile(const char *name, const uint8_t *data, size_t size)
{
    // Never freed: the folder must outlive every input, and exit order is the fuzzer's.
    static QTemporaryDir *home = new QTemporaryDir();
    const QString path = home->path() + u'/' + QLatin1StringView(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    return path;
}
