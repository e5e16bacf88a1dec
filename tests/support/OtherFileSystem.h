#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A temporary folder on another file system than reference: the first of the usual memory and temporary
// file systems that lies elsewhere and takes files. Invalid, with why in reason(), when every candidate
// shares reference's file system.
class OtherFileSystem
{
public:
    explicit OtherFileSystem(const QString &reference);

    bool isValid() const { return dir != nullptr; }
    // The folder with a trailing "/".
    QString path() const { return dir ? dir->path() + u'/' : QString(); }
    QString reason() const { return why; }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString why;
};
