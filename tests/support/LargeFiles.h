#pragma once

#include <QByteArray>
#include <QString>

// Pseudo-random bytes (xorshift64*) that never repeat within a file, so a misplaced range shows; the
// same size always gives the same bytes.
QByteArray randomBody(qint64 size);
// Writes randomBody(size) to path in blocks, without holding it in memory; its SHA-256, empty when the
// file cannot be written.
QByteArray writeRandomFile(const QString &path, qint64 size);
// The SHA-256 of a file's content; empty when it cannot be read.
QByteArray fileSha256(const QString &path);
