#pragma once

#include <QAbstractSocket>
#include <QString>
#include <stdexcept>

// A socket failure that the code meeting it does not handle itself; the main window's exception filter
// drops the everyday ones by their number and reports the rest. The transfer engine handles its own
// socket errors and throws none.
class ESocketError : public std::runtime_error
{
public:
    ESocketError(QAbstractSocket::SocketError error, const QString &text);

    // "<text> (<number>)", or the text alone for an error without a number.
    QString Message() const { return QString::fromUtf8(what()); }
    const int Number;
};

// The conventional socket error number of a Qt socket error (10061 refused, 11001 host not found, ...);
// 0 for the errors of proxies' protocols and TLS, which have none.
int SocketErrorNumber(QAbstractSocket::SocketError error);
