/*
 * Gathers paths in a process-wide list and removes their folders recursively when the holder is
 * destroyed; the constructor adds a runtime folder if it has to make one.
 */
#include "ProcessTemporaries.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace {

ProcessTemporaries *heldBy = nullptr;
QStringList endRemovals;

} // namespace

ProcessTemporaries::ProcessTemporaries()
{
    heldBy = this;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    auto runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarvelo-tests-runtime-XXXXXX"));
    // The folder must outlive this local object, which would otherwise delete it as the
    // constructor returns.
    runtime->setAutoRemove(false);
    if (!runtime->isValid())
        return;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    endRemovals.append(runtime->path());
}

ProcessTemporaries::~ProcessTemporaries()
{
    for (const QString &path : std::as_const(endRemovals))
        QDir(path).removeRecursively();
    endRemovals.clear();
    heldBy = nullptr;
}

void ProcessTemporaries::RemoveAtTheEnd(const QString &path)
{
    if (heldBy && !endRemovals.contains(path))
        endRemovals.append(path);
}
