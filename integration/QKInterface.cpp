#include "integration/QKInterface.h"

#include <atomic>
#include <cstring>

#include <QCoreApplication>
#include <QThread>

#include "integration/QKCommands.h"
#include "integration/QKText.h"

struct TQKHostObject
{
    IQKInterface base;
    // Plug-ins may hold and call the interface from threads of their own.
    std::atomic<uint32_t> references;
    std::atomic<TQKInterface *> owner;
};

namespace {

TQKHostObject *hostObject(IQKInterface *self)
{
    return reinterpret_cast<TQKHostObject *>(self);
}

uint32_t hostAddRef(IQKInterface *self)
{
    return ++hostObject(self)->references;
}

uint32_t hostRelease(IQKInterface *self)
{
    TQKHostObject *object = hostObject(self);
    const uint32_t left = --object->references;
    if (left == 0)
        delete object;
    return left;
}

QKResult hostQueryInterface(IQKInterface *self, const QKInterfaceId *iid, void **result)
{
    if (!result)
        return QK_E_FAIL;
    if (!iid || std::memcmp(iid, &IID_IQKInterface, sizeof(QKInterfaceId)) != 0) {
        *result = nullptr;
        return QK_E_NOINTERFACE;
    }
    hostAddRef(self);
    *result = self;
    return QK_OK;
}

QKResult hostRunCommand(IQKInterface *self, char **result, const char *action, const char *parameters)
{
    if (!result)
        return QK_E_FAIL;
    TQKInterface *owner = hostObject(self)->owner.load();
    const QString reply = owner ? owner->RunCommand(QString::fromUtf8(action), QString::fromUtf8(parameters))
                                : QString();
    QKReplaceText(result, reply);
    return QK_OK;
}

const IQKInterfaceVtbl HostTable = {hostQueryInterface, hostAddRef, hostRelease, hostRunCommand};

} // namespace

TQKInterface::TQKInterface() : object(new TQKHostObject{{&HostTable}, 1, this})
{
}

TQKInterface::~TQKInterface()
{
    object->owner = nullptr;
    hostRelease(&object->base);
}

IQKInterface *TQKInterface::Interface() const
{
    return &object->base;
}

namespace {

// Only A to Z are folded, as plug-ins spell their actions in ASCII.
QString lowerAction(QString action)
{
    for (QChar &character : action)
        if (character >= u'A' && character <= u'Z')
            character = QChar(character.unicode() + (u'a' - u'A'));
    return action;
}

const TQKCommand *findCommand(const QString &action)
{
    for (const QList<TQKCommand> *table : {&QKDownloadCommands(), &QKListCommands(), &QKInfoCommands(),
                                            &QKSystemCommands()})
        for (const TQKCommand &command : *table)
            if (action == QLatin1String(command.Action))
                return &command;
    return nullptr;
}

// The external downloader's reports only append to a queue under the downloads' lock.
bool runsOnAnyThread(const QString &action)
{
    return action == QLatin1String("setdownloadinfofromextdownloaderbyid");
}

QString runHere(const QString &action, const QString &parameters)
{
    QString result;
    try {
        if (const TQKCommand *command = findCommand(action))
            command->Run(parameters, result);
    } catch (...) {
        // A failed command answers what it had so far; nothing may unwind into the plug-in.
    }
    return result;
}

} // namespace

QString TQKInterface::RunCommand(const QString &action, const QString &parameters)
{
    const QString lowered = lowerAction(action);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread() || runsOnAnyThread(lowered))
        return runHere(lowered, parameters);
    // The list and the windows belong to the GUI thread: a plug-in's own thread waits for it there.
    QString result;
    QMetaObject::invokeMethod(
        application, [&] { result = runHere(lowered, parameters); }, Qt::BlockingQueuedConnection);
    return result;
}
