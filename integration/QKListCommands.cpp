#include "integration/QKCommands.h"

const QList<TQKCommand> &QKListCommands()
{
    static const QList<TQKCommand> commands;
    return commands;
}
