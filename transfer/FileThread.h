#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QThread>

// Creates a partial download file at its full size on a worker thread, so that a slow allocation does
// not stall the GUI thread. The result reaches the callback on the owner's thread; the thread then
// frees itself. A callback whose owner is gone is not made.
class TFileThread : public QThread
{
    Q_OBJECT
public:
    // owner: handed back to the callback; result "1" success, "0" failure with an error text.
    using TCallback = std::function<void(QObject *owner, const QString &result, const QString &error)>;

    // Allocates path to size bytes followed by the 4-byte trailer marker, then calls back.
    static void Start(QObject *owner, const QString &path, qint64 size, TCallback callback);

signals:
    void allocated(const QString &result, const QString &error);

protected:
    void run() override;

private:
    TFileThread(const QString &path, qint64 size);
    // Allocation of the file; the error text, empty on success.
    QString allocateFile() const;

    const QString path;
    const qint64 size;
};
