/*
 * Loads a library with dlopen once its file and folders pass the ownership and mode checks. Open
 * runs those checks itself, and the handle it returns serves Symbol until Close.
 */
#include "platform/SharedLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool notWritableByOthers(const struct stat &status)
{
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ownedByUserOrRoot(const struct stat &status)
{
    return status.st_uid == getuid() || status.st_uid == 0;
}

bool isSafeFolder(const QString &folder)
{
    struct stat status {};
    // Write access to a folder is enough to replace a file in it, whatever the file's own mode:
    // 0755 passes, 0775 does not.
    return stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ownedByUserOrRoot(status) && notWritableByOthers(status);
}

} // namespace

bool TSharedLibrary::IsSafeToLoad(const QString &path)
{
    // A link is judged by the file it reaches, and by both folders.
    const QFileInfo given(path);
    // Empty for a missing file or a link that leads nowhere, which is then refused.
    const QString target = given.canonicalFilePath();
    struct stat status {};
    if (target.isEmpty() || stat(QFile::encodeName(target).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && ownedByUserOrRoot(status) && notWritableByOthers(status) &&
           isSafeFolder(given.absolutePath()) && isSafeFolder(QFileInfo(target).absolutePath());
}

void *TSharedLibrary::Open(const QString &path)
{
    if (!IsSafeToLoad(path)) {
        qWarning("Library %s not loaded: not a private regular file", qPrintable(path));
        return nullptr;
    }
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        qWarning("Library %s not loaded: %s", qPrintable(path), dlerror());
    return handle;
}

void *TSharedLibrary::Symbol(void *handle, const char *name)
{
    // To dlsym a null handle can mean a search of the libraries already loaded, so a failed Open
    // must not reach it.
    return handle ? dlsym(handle, name) : nullptr;
}

void TSharedLibrary::Close(void *handle)
{
    if (handle)
        dlclose(handle);
}
