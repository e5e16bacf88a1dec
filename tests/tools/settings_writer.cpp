// Writes settings from a second process: settings_writer <portable 0|1> <ini path> <prefix> <count>
// stores "<prefix><i>" = "v<i>" for i in [0, count).
#include <QCoreApplication>

#include "foundation/Regk4z.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    TK4ZRegistry store(QStringLiteral("Tarvelo"), args[1] == u"1", args[2]);
    const int count = args[4].toInt();
    for (int i = 0; i < count; ++i)
        if (!store.WriteSetting(args[3] + QString::number(i), u'v' + QString::number(i)))
            return 1;
    return 0;
}
