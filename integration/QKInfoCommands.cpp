#include "integration/QKCommands.h"

const QList<TQKCommand> &QKInfoCommands()
{
    static const QList<TQKCommand> commands;
    return commands;
}
