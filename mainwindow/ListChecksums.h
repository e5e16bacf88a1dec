#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;
class TMainForm;
class WaitCursor;

// From this size on the user is asked before a checksum is computed.
constexpr qint64 LargeChecksumFileSize = qint64(1) << 30;

// The minutes the question before a large checksum names: MD5 at ten megabytes a second, the SHA digests
// a sixth of that plus a half; halves round to even.
int ChecksumMinutes(qint64 size, bool md5);
// The question's text: the language's MD5 text, with "MD5" replaced by the digest's name for the others.
QString ChecksumQuestion(const QString &md5Text, const QString &digestName, qint64 size);

// The checksums of the list's selected file (a finished download's, or a history record's): computed on a
// worker thread while the window keeps working, then copied, shown or compared with a value the user types.
class TListChecksums final : public QObject
{
public:
    enum TCommand
    {
        CompareMD5,
        CopyMD5,
        ShowSHA1,
        ShowSHA256
    };

    explicit TListChecksums(TMainForm &form);
    // Stops a running computation and waits for its thread.
    ~TListChecksums() override;

    // Starts the command on the selected file; nothing without one, nor while a computation runs.
    void Run(TCommand command);
    bool Busy() const { return worker != nullptr; }

private:
    QString selectedFile() const;
    bool confirmLargeFile(TCommand command, qint64 size);
    void start(TCommand command, const QString &path);
    void digestReady(TCommand command, const QString &path, const QString &digest);
    void showResult(int icon, const QString &text);

    TMainForm &form;
    std::unique_ptr<QThread> worker;
    std::shared_ptr<std::atomic_bool> stop;
    std::unique_ptr<WaitCursor> hourglass;
};
