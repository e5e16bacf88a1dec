/*
 * Translates a command line into hand-over frames and leaves the sending to the caller. The first
 * argument mostly decides the path: a forwarded switch may become a message of its own, while
 * anything else is read as an address and turned into named values. A switch's frame goes into the
 * list ahead of the add frame. Option switches suppress the plain add frame.
 */
#include "app/SecondStart.h"

#include "foundation/Numbers.h"
#include "mainwindow/CommandLineOptions.h"

namespace {

using TValues = QList<std::pair<QString, QString>>;

THandOverFrame frameOf(const QString &message, qint64 wParam, qint64 lParam, const TValues &values = {})
{
    THandOverFrame frame;
    frame.Message = message;
    frame.WParam = wParam;
    frame.LParam = lParam;
    frame.Values = values;
    return frame;
}

// Needs at least one argument. It also accepts -autorun and -addurls, for which switchFrame has no
// message of its own; without them here they would be read as addresses.
bool isForwardedSwitch(const QStringList &arguments)
{
    static const QStringList switches = {"-autorun", "-addurls",     "-startall",       "-stopall",
                                         "-addgurls", "-showcat",     "-exit",           "-checkupdate",
                                         "-playflv",  "-temporarystop", "-nextspeedmode"};
    const QString &first = arguments[0];
    return switches.contains(first) || first.startsWith(QLatin1String("-convcomplete=")) ||
           HasOptionSwitches(arguments);
}

// Counts from 1, so number 2 reads arguments[1]; past the end it gives an empty string. A number
// below 1 is not allowed.
QString argumentAt(const QStringList &arguments, int number)
{
    return number <= arguments.size() ? arguments[number - 1] : QString();
}

// The message a forwarded switch sends before the add message; none for the others.
std::optional<THandOverFrame> switchFrame(const QStringList &arguments)
{
    const QString &first = arguments[0];
    // Option switches take precedence: once they yield values, this one frame carries them and the
    // first argument is not compared with the switches below.
    const TValues options = HasOptionSwitches(arguments) ? OptionSwitchValues(arguments) : TValues();
    if (!options.isEmpty())
        return frameOf(NotifyMessageName, 100, 0, options);
    if (first == QLatin1String("-startall"))
        return frameOf(NotifyMessageName, 300, 1);
    if (first == QLatin1String("-stopall"))
        return frameOf(NotifyMessageName, 300, 0);
    if (first == QLatin1String("-addgurls"))
        return frameOf(NotifyMessageName, 600, 0);
    // "-showcat 7" sends 7 in LParam; a missing or unparsable number sends 0.
    if (first == QLatin1String("-showcat"))
        return frameOf(NotifyMessageName, 700, parseInt32Strict(argumentAt(arguments, 2)).value_or(0));
    if (first == QLatin1String("-playflv"))
        return frameOf(NotifyMessageName, 500, 0, {{QStringLiteral("FLVForPlay"), argumentAt(arguments, 2)}});
    if (first == QLatin1String("-checkupdate"))
        return frameOf(NotifyMessageName, 310, 0);
    if (first == QLatin1String("-temporarystop"))
        return frameOf(NotifyMessageName, 320, 0);
    if (first == QLatin1String("-nextspeedmode"))
        return frameOf(NotifyMessageName, 330, 0);
    if (first == QLatin1String("-exit"))
        return frameOf(NotifyMessageName, 400, 0);
    if (first.startsWith(QLatin1String("-convcomplete="))) {
        // "-convcomplete=12" sends 12 in WParam. Unparsable text falls back to 0, and ids below 1
        // produce no frame.
        const int id = parseInt32Strict(first.mid(first.indexOf(u'=') + 1)).value_or(0);
        if (id > 0)
            return frameOf(ConversionCompleteMessageName, id, 0);
    }
    return std::nullopt;
}

TValues listFileValues(const QStringList &arguments)
{
    // Starts at index 2, past "ALL" and the reference: "ALL ref a b" gives AddingURL "ALL a b" and
    // AddingREF "ref". The trim removes the space that the loop leaves at the end.
    QString rest;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        rest += arguments[i] + u' ';
    return {{QStringLiteral("AddingURL"), (QStringLiteral("ALL ") + rest).trimmed()},
            {QStringLiteral("AddingREF"), argumentAt(arguments, 2)}};
}

TValues joinedListFileValues(const QStringList &arguments)
{
    // The arguments are joined again because spaces inside the list split it. "ALL|ref|a b" loses
    // its first four characters and becomes "ref|a b"; the bar at 3 then separates "ref" from "a
    // b".
    const QString joined = arguments.join(u' ').mid(4);
    // The search starts at 1, so a bar at position 0 does not count as the separator. With no
    // later bar the result is empty.
    const qsizetype bar = joined.indexOf(u'|', 1);
    if (bar < 1)
        return {};
    TValues values = {{QStringLiteral("AddingREF"), joined.left(bar).trimmed()}};
    const QString list = joined.mid(bar + 1).trimmed();
    if (!list.isEmpty())
        values.append({QStringLiteral("AddingURL"), QStringLiteral("ALL ") + list});
    return values;
}

// The hand-over values of an address in the first argument, by the first form that fits.
TValues addressValues(const QStringList &arguments)
{
    const QString &first = arguments[0];
    if (first == QLatin1String("ALL"))
        return listFileValues(arguments);
    if (first.startsWith(QLatin1String("ALL|")))
        return joinedListFileValues(arguments);
    return UrlHandOverValues(arguments);
}

} // namespace

QList<THandOverFrame> HandOverFramesFor(const QStringList &arguments, qint64 senderId)
{
    if (arguments.isEmpty())
        return {frameOf(ShowOnTopMessageName, senderId, 0)};

    QList<THandOverFrame> frames;
    TValues values;
    // For a switch, values stays empty, so "-startall" without option switches gives two frames:
    // the notification with 300 and 1, then an add message without values. An empty first argument
    // also leads to an add message without values.
    if (isForwardedSwitch(arguments)) {
        if (const std::optional<THandOverFrame> frame = switchFrame(arguments))
            frames.append(*frame);
    } else if (!arguments[0].isEmpty()) {
        values = addressValues(arguments);
    }

    if (arguments[0] == QLatin1String("-addurls"))
        frames.append(frameOf(AddUrlsMessageName, senderId, 0));
    else if (!HasOptionSwitches(arguments))
        frames.append(frameOf(AddUrlMessageName, senderId, 0, values));
    return frames;
}

bool IsUninstallRequest(const QStringList &arguments)
{
    return !arguments.isEmpty() && arguments[0] == QLatin1String("-uninstall");
}
