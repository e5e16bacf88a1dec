/*
 * Turns connection failures into a message number with its arguments, so that the shown text can
 * be looked up elsewhere.
 */
#include "transfer/ShownReasons.h"

TShownReason SocketErrorReason(QAbstractSocket::SocketError error, qint32 code)
{
    using namespace ShownReasonText;
    // Several socket errors share one message: all proxy errors listed here become ProxyFailed,
    // and the three TLS errors SecureConnectionFailed.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {ConnectionRefused, {}};
    case QAbstractSocket::RemoteHostClosedError:
        return {ConnectionClosed, {}};
    case QAbstractSocket::HostNotFoundError:
        return {HostNotFound, {}};
    case QAbstractSocket::SocketTimeoutError:
        return {ConnectionTimedOut, {}};
    case QAbstractSocket::NetworkError:
        return {NetworkUnreachable, {}};
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return {ProxyFailed, {}};
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return {SecureConnectionFailed, {}};
    default:
        // Only this fallback uses code: an unlisted error logged as 7 gives ConnectionError with
        // the argument "7".
        return {ConnectionError, {QString::number(code)}};
    }
}

QString PortOutOfRangeLogText(const QString &host, qint64 port)
{
    // The log gets a fixed English line with host and port, while PortOutOfRangeReason carries
    // only the port, as its message has one placeholder.
    return QStringLiteral("No connection to %1:%2: a port is 1 to 65535").arg(host).arg(port);
}

TShownReason PortOutOfRangeReason(qint64 port)
{
    return {ShownReasonText::PortOutOfRange, {QString::number(port)}};
}
