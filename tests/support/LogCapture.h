#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages the program logs (qDebug to qFatal) for its lifetime; one capture at a time.
class LogCapture
{
public:
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::collect)) { active() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        active() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList Messages;

    bool contains(const QString &part) const
    {
        return Messages.filter(part).size() > 0;
    }

private:
    static LogCapture *&active()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (active())
            active()->Messages.append(message);
    }

    QtMessageHandler previous;
};
