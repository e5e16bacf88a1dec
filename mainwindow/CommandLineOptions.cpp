/*
 * Interprets the program's command line without acting on downloads itself. One group of functions
 * turns an address with its referer and option arguments into named hand-over values, another
 * turns switch pairs into settings and writes them, and the last recognises partial files and
 * lists of URLs and finds list files on disk. The argument lists leave out the program's path, so
 * argument number n is at index n - 1.
 */
#include "mainwindow/CommandLineOptions.h"

#include <QFile>
#include <QFileInfo>

#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "platform/HandOverFrame.h"

namespace {

bool isTagString(const QString &argument)
{
    return argument.startsWith(QLatin1String("<url>")) && argument.indexOf(QLatin1String("</url>"), 1) > 0;
}

} // namespace

bool IsUrlOptionArgument(const QStringList &arguments, bool useSecond)
{
    if (arguments.size() < 2)
        return false;
    // With three arguments and useSecond false the third is examined; with only two, both settings
    // of useSecond examine the second.
    const QString examined = (useSecond || arguments.size() < 3 ? arguments[1] : arguments[2]).toLower();
    if (isTagString(examined))
        return true;
    for (const QString &key : AddURLOptionKeys) {
        if (examined.startsWith(key + u'='))
            return true;
    }
    return false;
}

QString BuildUrlOptionTags(const QStringList &arguments, int firstIndex)
{
    if (firstIndex < 1 || arguments.size() < firstIndex)
        return QString();
    if (isTagString(arguments[firstIndex - 1]))
        return arguments[firstIndex - 1];
    // For a key k, the argument "k=a=b" becomes "<k>a=b</k> ": the value starts after the first
    // equals sign and may hold more of them. Arguments that match no key are left out.
    QString tags;
    for (qsizetype i = firstIndex - 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        for (const QString &key : AddURLOptionKeys) {
            if (argument.startsWith(key + u'=')) {
                const QString value = argument.mid(argument.indexOf(u'=') + 1);
                tags += u'<' + key + u'>' + value + QStringLiteral("</") + key + QStringLiteral("> ");
                break;
            }
        }
    }
    return tags;
}

// Needs at least one argument. The forms are tried from the most specific to the plainest, so
// their order matters.
QList<std::pair<QString, QString>> UrlHandOverValues(const QStringList &arguments)
{
    const QString &first = arguments[0];
    const QString url = QStringLiteral("AddingURL");
    const QString referer = QStringLiteral("AddingREF");
    const QString options = QStringLiteral("AddingURLOptions");
    if (arguments.size() == 1 && first.indexOf(u'|', 1) > 0) {
        const qsizetype bar = first.indexOf(u'|');
        return {{url, first.left(bar)}, {referer, first.mid(bar + 1)}};
    }
    const bool secondIsOption = IsUrlOptionArgument(arguments, true);
    if (IsUrlOptionArgument(arguments, false) && secondIsOption)
        return {{url, first}, {options, BuildUrlOptionTags(arguments, 2)}};
    // Reached with an option argument only when there are three or more arguments, as in address,
    // referer, "k=v"; the tags are then built from the third on.
    if (IsUrlOptionArgument(arguments, false))
        return {{url, first}, {referer, arguments[1]}, {options, BuildUrlOptionTags(arguments, 3)}};
    if (arguments.size() >= 2)
        return {{url, first}, {referer, arguments[1]}};
    return {{url, first}};
}

bool HasOptionSwitches(const QStringList &arguments)
{
    return arguments.size() >= 2 && arguments[0].toLower().contains(QLatin1String("p=")) &&
           arguments[1].toLower().contains(QLatin1String("v="));
}

QList<std::pair<QString, QString>> OptionSwitchValues(const QStringList &arguments)
{
    QList<std::pair<QString, QString>> values;
    // Arguments are read in fixed pairs, 0 with 1, 2 with 3, and a last one without a partner is
    // ignored. A pair that lacks either prefix is skipped whole.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString option = arguments[i].toLower();
        const QString value = arguments[i + 1].toLower();
        if (!option.startsWith(QLatin1String("p=")) || !value.startsWith(QLatin1String("v=")))
            continue;
        for (const auto &[name, setting] : OptionSwitchTable()) {
            // Option and value are both in lower case by now, so "P=Name" "V=Yes" is compared as
            // "p=name" and stores "yes".
            if (option == QStringLiteral("p=") + name)
                values.append({setting, value.mid(2)});
        }
    }
    return values;
}

bool ApplyOptionSwitches(const QStringList &arguments, TProgrammOptions *options)
{
    const bool written = WriteOptionSwitchValues(OptionSwitchValues(arguments));
    // The options are read again only after a write, so that the running program sees the new
    // settings.
    if (written && options)
        options->Load();
    return written;
}

bool WriteOptionSwitchValues(const QList<std::pair<QString, QString>> &values)
{
    TK4ZRegistry settings = AppSettingsStore();
    bool written = false;
    for (const auto &[name, value] : values)
        written = settings.WriteSetting(name, value) || written;
    return written;
}

bool IsPartialFileArgument(const QString &argument)
{
    return argument.contains(QLatin1String(".QKF"), Qt::CaseInsensitive) && QFileInfo(argument).isFile();
}

bool IsUrlListFileArgument(const QString &first)
{
    return first == QLatin1String("ALL") || first.startsWith(QLatin1String("ALL|"));
}

TUrlListFileArguments UrlListFileArguments(const QStringList &arguments)
{
    TUrlListFileArguments found;
    if (arguments.value(0) == QLatin1String("ALL")) {
        // The words of a file name split at its spaces are joined again: "ALL" "r" "my" "list.txt"
        // gives the referer "r" and the file "my list.txt".
        for (qsizetype i = 2; i < arguments.size(); ++i)
            found.FileName += arguments[i] + u' ';
        found.FileName = found.FileName.trimmed();
        found.Referer = arguments.value(1);
        return found;
    }
    // Joining restores a name with spaces here too, and mid(4) cuts off "ALL|". "ALL|r|my
    // list.txt" gives the referer "r", while "ALL|list.txt" has no further bar and names just the
    // file.
    const QString rest = arguments.join(u' ').mid(4);
    const qsizetype bar = rest.indexOf(u'|', 1);
    if (bar < 1) {
        found.FileName = rest;
        return found;
    }
    found.Referer = rest.left(bar);
    found.FileName = rest.mid(bar + 1).trimmed();
    return found;
}

QString FindListFile(const QString &name)
{
    if (QFileInfo(name).isFile())
        return name;
    if (name.isEmpty() || name.contains(u'/'))
        return QString();
    // The data folder comes first, so a list there hides one of the same name in the program
    // folder. Both paths must end in a slash, as none is added.
    for (const QString &folder : {AppContext().DataDir, AppContext().ProgramDir}) {
        const QString path = folder + QStringLiteral("lists/") + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool HoldsDownloadList(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened counts as holding no list. The tag must match in letter case.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("</DownloadList>");
}
