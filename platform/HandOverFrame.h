#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

// A frame is at most this long (its 4-byte length prefix not counted).
constexpr qint64 MaxHandOverFrameLength = 1024 * 1024;

// Message names that travel between instances.
inline const QString AddUrlMessageName = QStringLiteral("QKAddUrlMessage");
inline const QString AddUrlsMessageName = QStringLiteral("QKAddUrlsMessage");
inline const QString ShowOnTopMessageName = QStringLiteral("ShowQKOnTop");
inline const QString NotifyMessageName = QStringLiteral("IEK4ZNotify");
inline const QString ConnectMessageName = QStringLiteral("QK_connect");
inline const QString ConversionCompleteMessageName = QStringLiteral("QKMorvexaConversionComplete");

// Who handed a frame over: the user's command line (a second start or the first instance's own) or the
// program itself; a browser's extension host says "extension".
inline const QString CommandLineOrigin = QStringLiteral("cli");
inline const QString ProgramOrigin = QStringLiteral("program");

// The option switches a start may pass ("p=<name>" "v=<value>"): the lower-case name and the settings
// value it writes.
const QList<std::pair<QString, QString>> &OptionSwitchTable();

// One registered message handed from another process to the running instance, with the hand-over
// values that belong to it.
struct THandOverFrame
{
    QString Message;
    qint64 WParam = 0;
    qint64 LParam = 0;
    QString Origin = CommandLineOrigin;
    QList<std::pair<QString, QString>> Values;
    bool ReplyWanted = false;
    // The connection the frame came on, for answers sent back on it; 0 for the program's own frames.
    // Never encoded.
    quint64 Connection = 0;

    // The frame's JSON text (without the length prefix).
    QByteArray Encode() const;
    // The frame of a JSON text; none when it is not a valid frame, with problem saying why (it never
    // quotes a value).
    static std::optional<THandOverFrame> Decode(const QByteArray &json, QString &problem);
    // The text of value name, empty when the frame has none.
    QString Value(const QString &name) const;
};

// Whether a frame of message with wParam may carry a value called name.
bool IsHandOverValueAllowed(const QString &message, qint64 wParam, const QString &name);

// The bytes on the wire: a 4-byte big-endian length, then the payload.
QByteArray PrefixWithLength(const QByteArray &payload);

// What the running instance answers: that a frame was taken, or a message's result.
QByteArray EncodeAcknowledgement();
QByteArray EncodeReply(int result);
