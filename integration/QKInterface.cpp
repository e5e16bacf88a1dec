#include "integration/QKInterface.h"

#include <cstring>

#include "integration/QKCommands.h"
#include "integration/QKText.h"

struct TQKHostObject
{
    IQKInterface base;
    uint32_t references;
    TQKInterface *owner;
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
    TQKInterface *owner = hostObject(self)->owner;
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

} // namespace

QString TQKInterface::RunCommand(const QString &action, const QString &parameters)
{
    QString result;
    try {
        if (const TQKCommand *command = findCommand(lowerAction(action)))
            command->Run(parameters, result);
    } catch (...) {
        // A failed command answers what it had so far; nothing may unwind into the plug-in.
    }
    return result;
}
