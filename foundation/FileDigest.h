#pragma once

#include <QCryptographicHash>
#include <QString>
#include <atomic>

// The digest of a file's contents as lower-case hexadecimal digits, read a chunk at a time so that a large
// file costs no memory; empty when the file cannot be read, or when stop is set while it is read.
QString FileDigest(const QString &path, QCryptographicHash::Algorithm algorithm,
                   const std::atomic_bool *stop = nullptr);

// The MD5 digest of the file as 32 upper-case hexadecimal digits; empty as FileDigest.
QString MD5OfFile(const QString &path, const std::atomic_bool *stop = nullptr);
