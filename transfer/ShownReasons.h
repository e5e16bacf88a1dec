#pragma once

#include <QAbstractSocket>

#include "transfer/TransferTypes.h"

// The download messages that say why a download failed or waits to try again (TShownReason).
namespace ShownReasonText {
inline constexpr qint32 RetryWait = 20400; // "%1 — try %2 of %3 in %4 s", %1 the reason
inline constexpr qint32 ConnectionRefused = 20401;
inline constexpr qint32 ConnectionClosed = 20402;
inline constexpr qint32 HostNotFound = 20403;
inline constexpr qint32 ConnectionTimedOut = 20404;
inline constexpr qint32 NetworkUnreachable = 20405;
inline constexpr qint32 ProxyFailed = 20406;
inline constexpr qint32 SecureConnectionFailed = 20407;
inline constexpr qint32 NoDataFor = 20408; // %1 seconds
inline constexpr qint32 AnswerNotUnderstood = 20409;
inline constexpr qint32 CertificateRefused = 20410;
inline constexpr qint32 NoClientCertificate = 20411;
inline constexpr qint32 RequestNotSent = 20412;
inline constexpr qint32 TunnelRefused = 20413;
inline constexpr qint32 FileTooBig = 20414;
inline constexpr qint32 FileChanged = 20415;
inline constexpr qint32 LoginRefused = 20416;
inline constexpr qint32 DataDamaged = 20417;
inline constexpr qint32 DataConnectionFailed = 20418;
inline constexpr qint32 FTPNeedsOtherProxy = 20419;
inline constexpr qint32 RedirectNotFollowed = 20420;
inline constexpr qint32 PortOutOfRange = 20421; // "Port %1 is outside 1 to 65535", %1 the number
inline constexpr qint32 NoVideoOnPage = 20560;
inline constexpr qint32 FolderRefused = 20561;
inline constexpr qint32 ListingCutShort = 20562;
inline constexpr qint32 ServerAnswered = 20564;      // "The server answered: %1", %1 its reply
inline constexpr qint32 FolderRefusedSaying = 20565; // "The server refused the folder: %1", %1 its reply
inline constexpr qint32 ConnectionError = 20072; // "Connection error, code %1."
} // namespace ShownReasonText

// Why a connection failed, by its socket's error; code is the number the log gives the error.
TShownReason SocketErrorReason(QAbstractSocket::SocketError error, qint32 code);

// The log line and the reason of a connection never made because its port is none (outside 1 to 65535).
QString PortOutOfRangeLogText(const QString &host, qint64 port);
TShownReason PortOutOfRangeReason(qint64 port);
