#include "integration/QKCommands.h"

const QList<TQKCommand> &QKSystemCommands()
{
    static const QList<TQKCommand> commands;
    return commands;
}
