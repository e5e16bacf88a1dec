#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"

namespace {

// A list without the queue pass: loading must not start anything.
class QuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override {}
};

QTemporaryDir *home = nullptr;

QString pathIn(const char *name)
{
    return home->path() + u'/' + QLatin1StringView(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QList<qint32> idsOf(const TDownloadFileList &list)
{
    QList<qint32> ids;
    for (const auto &record : list.Items)
        ids.append(record->ID);
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The settings the loader writes and every file it touches stay in a folder of this run.
    home = new QTemporaryDir();
    setenv("XDG_CONFIG_HOME", qPrintable(home->path()), 1);
    // The notices of damaged input would bury the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

// A list file is loaded, saved and loaded again: no record that could be saved may be lost on the way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TProgrammOptions options;
    QuietList first(&options);
    if (!writeFile(pathIn("list.xml"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        abort();
    first.LoadFromFile(pathIn("list.xml"));
    // A completed record's merge leftover names any file on the machine; saving would remove it.
    for (const auto &record : first.Items)
        record->aftvfile.clear();
    QFile::remove(pathIn("copy.xml"));
    if (!first.SaveToFile(pathIn("copy.xml")))
        abort();
    QuietList second(&options);
    second.LoadFromFile(pathIn("copy.xml"));
    if (idsOf(second) != idsOf(first) || second.NextID < first.NextID)
        __builtin_trap();
    return 0;
}
