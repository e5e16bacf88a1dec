/*
 * Maps Qt's socket errors to conventional error numbers and wraps such an error in an exception
 * that carries both the number and a readable text. The switch in SocketErrorNumber is the one
 * source of the numbers: the constructor uses it for the Number field and, through messageOf, for
 * the bracketed suffix of the message, so the two agree. Nothing is stored between calls.
 */
#include "foundation/SocketError.h"

namespace {

QString messageOf(QAbstractSocket::SocketError error, const QString &text)
{
    const int number = SocketErrorNumber(error);
    return number == 0 ? text : QStringLiteral("%1 (%2)").arg(text).arg(number);
}

} // namespace

// The base class is built before Number, so messageOf works the number out itself instead of
// reading the field. toStdString gives UTF-8, which Message() decodes again.
ESocketError::ESocketError(QAbstractSocket::SocketError error, const QString &text)
    : std::runtime_error(messageOf(error, text).toStdString()), Number(SocketErrorNumber(error))
{
}

int SocketErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    // A failure at the proxy shares the number of the same failure at the host, so code that goes
    // by number treats both alike.
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return 11001;
    case QAbstractSocket::TemporaryError: // the name server gave no answer yet
        return 11002;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError: // down or unreachable; Qt tells them apart only in the text
        return 10050;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::OperationError: // the socket is not in a state for it, mostly not connected
        return 10057;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10022;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return 10036;
    // With 0, messageOf leaves the text without brackets.
    default:
        return 0;
    }
}
