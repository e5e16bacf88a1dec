#pragma once

#include <QString>

// A shared library opened for its code. Loading runs the library's own initialisers, so only a file
// that nobody but its owner (the user or root) could have placed or changed is opened.
class TSharedLibrary
{
public:
    // Opens path (bound at once, symbols kept local); null when the file is not safe or does not load,
    // the reason logged.
    static void *Open(const QString &path);
    // The address of an exported symbol; null when the library has none.
    static void *Symbol(void *handle, const char *name);
    static void Close(void *handle);
    // Whether path is a regular file owned by the user or root, and neither it nor its folder is
    // writable by group or others.
    static bool IsSafeToLoad(const QString &path);
};
