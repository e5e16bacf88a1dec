/*
 * Translates hand-over messages between THandOverFrame and compact JSON, and holds the rules for
 * which values a message may carry. Encode writes whatever the frame holds, while Decode does the
 * checking: first the version, then the message name, then each value by message, wParam and
 * origin. The first failure rejects the whole frame with a reason. The length prefix is added
 * apart from the JSON, and the instance's two kinds of answer carry the same version number as the
 * frames.
 */
#include "platform/HandOverFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include "platform/ExtensionValues.h"

namespace {

// Decode refuses any other number, so both ends must agree on it.
constexpr int frameVersion = 1;

// Decode refuses a message that is not in this list, so a new message name must be added here too.
const QStringList &knownMessages()
{
    static const QStringList names = {AddUrlMessageName,  AddUrlsMessageName, ShowOnTopMessageName,
                                      NotifyMessageName,  ConnectMessageName, ConversionCompleteMessageName};
    return names;
}

// Takes the fixed names, or AddingURLOptions followed by digits: AddingURLOptions12 passes,
// AddingURLOptionsX does not.
bool isAddUrlValue(const QString &name)
{
    static const QStringList plain = {QStringLiteral("AddingURL"), QStringLiteral("AddingREF"),
                                      QStringLiteral("AddingURLOptions"), QStringLiteral("PostURL"),
                                      QStringLiteral("PostData")};
    if (plain.contains(name))
        return true;
    const QString prefix = QStringLiteral("AddingURLOptions");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        // isDigit also accepts the digits of other scripts, hence the limit to ASCII.
        if (!name[i].isDigit() || name[i].unicode() > 127)
            return false;
    }
    return true;
}

// Page data and link lists come only from the extension host.
bool isExtensionValue(const QString &name)
{
    return name == BrowserPageValueName || name == AddingURLsListValueName || name == BrowserClickValueName;
}

// Compares the settings names, the second of each pair: AutoQuit passes, autoquit does not.
bool isOptionSwitchValue(const QString &name)
{
    for (const auto &[option, setting] : OptionSwitchTable()) {
        if (setting == name)
            return true;
    }
    return false;
}

} // namespace

// Also serves as the list of values allowed in a notify message with wParam 100, so a new row
// widens what a frame may carry.
const QList<std::pair<QString, QString>> &OptionSwitchTable()
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("speedmode"), QStringLiteral("SpeedMode")},
        {QStringLiteral("ieint"), QStringLiteral("IEInt")},
        {QStringLiteral("usehttpproxy"), QStringLiteral("UseHTTPProxy")},
        {QStringLiteral("useftpproxy"), QStringLiteral("UseFTPProxy")},
        {QStringLiteral("useieproxysettings"), QStringLiteral("UseIEProxySettings")},
        {QStringLiteral("urlclipboardmonitoring"), QStringLiteral("URLClipboardMonitoring")},
        {QStringLiteral("autohangup"), QStringLiteral("AutoHangUp")},
        {QStringLiteral("autohanguponce"), QStringLiteral("AutoHangUpOnce")},
        {QStringLiteral("autoquit"), QStringLiteral("AutoQuit")},
        {QStringLiteral("autoquitonce"), QStringLiteral("AutoQuitOnce")},
        {QStringLiteral("autoshutdown"), QStringLiteral("AutoShutDown")},
        {QStringLiteral("autoshutdownonce"), QStringLiteral("AutoShutDownOnce")},
    };
    return table;
}

// The extension host's names are settled first, each tied to its messages; the rest go by message
// and, for notify messages, by wParam. Whatever falls through is refused, so ShowQKOnTop, for
// example, can carry no value. Origin is not looked at here; Decode checks it.
bool IsHandOverValueAllowed(const QString &message, qint64 wParam, const QString &name)
{
    if (name == BrowserPageValueName)
        return message == AddUrlMessageName || message == AddUrlsMessageName;
    if (name == AddingURLsListValueName)
        return message == AddUrlsMessageName;
    if (name == BrowserClickValueName)
        return message == AddUrlMessageName;
    if (message == AddUrlMessageName)
        return isAddUrlValue(name);
    if (message == NotifyMessageName && wParam == 100)
        return isOptionSwitchValue(name);
    if (message == NotifyMessageName && wParam == 500)
        return name == QLatin1String("FLVForPlay");
    return false;
}

QByteArray THandOverFrame::Encode() const
{
    // An array of name and text pairs keeps the order and any repeated name, which an object keyed
    // by name would lose.
    QJsonArray values;
    for (const auto &[name, text] : Values)
        values.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("text"), text}});
    const QJsonObject object{{QStringLiteral("version"), frameVersion},
                             {QStringLiteral("message"), Message},
                             {QStringLiteral("wParam"), WParam},
                             {QStringLiteral("lParam"), LParam},
                             {QStringLiteral("origin"), Origin},
                             {QStringLiteral("values"), values},
                             {QStringLiteral("replyWanted"), ReplyWanted}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<THandOverFrame> THandOverFrame::Decode(const QByteArray &json, QString &problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing or non-numeric version reads as 0 and is refused like any wrong number.
    if (object.value(QStringLiteral("version")).toInt() != frameVersion) {
        problem = QStringLiteral("unknown format version");
        return std::nullopt;
    }
    THandOverFrame frame;
    frame.Message = object.value(QStringLiteral("message")).toString();
    if (!knownMessages().contains(frame.Message)) {
        problem = QStringLiteral("unknown message");
        return std::nullopt;
    }
    // Missing or mistyped fields do not fail: they become 0, empty or false. A frame without an
    // origin thus gets an empty one, not the struct's default.
    frame.WParam = object.value(QStringLiteral("wParam")).toInteger();
    frame.LParam = object.value(QStringLiteral("lParam")).toInteger();
    frame.Origin = object.value(QStringLiteral("origin")).toString();
    frame.ReplyWanted = object.value(QStringLiteral("replyWanted")).toBool();
    // A missing list reads as an empty array, so a frame without values is valid.
    for (const QJsonValue &entry : object.value(QStringLiteral("values")).toArray()) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        const QString text = entry.toObject().value(QStringLiteral("text")).toString();
        // Needs Message, WParam and Origin read before, since they decide which names may pass.
        if (!IsHandOverValueAllowed(frame.Message, frame.WParam, name) ||
            (isExtensionValue(name) && frame.Origin != ExtensionOrigin)) {
            problem = QStringLiteral("a value outside the list of %1").arg(frame.Message);
            return std::nullopt;
        }
        if (name == BrowserClickValueName && text != AltClickText) {
            problem = QStringLiteral("an unknown click");
            return std::nullopt;
        }
        frame.Values.append({name, text});
    }
    return frame;
}

// The first pair of that name wins. An empty result can also mean a value whose text is empty.
QString THandOverFrame::Value(const QString &name) const
{
    for (const auto &[valueName, text] : Values) {
        if (valueName == name)
            return text;
    }
    return QString();
}

// The byte order is fixed whatever the machine's own: a payload of 300 bytes gets the prefix 00 00
// 01 2C.
QByteArray PrefixWithLength(const QByteArray &payload)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

// The sender waits for this after each frame and goes on only when "taken" is true.
QByteArray EncodeAcknowledgement()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), frameVersion}, {QStringLiteral("taken"), true}})
        .toJson(QJsonDocument::Compact);
}

// Holds no "taken", so it cannot pass for an acknowledgement; the sender expects it as a second
// answer, after that one.
QByteArray EncodeReply(int result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), frameVersion}, {QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}
