#include "transfer/SocketReads.h"

#include <memory>
#include <utility>

#include <QPointer>
#include <QSslSocket>

void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read)
{
    auto pending = std::make_shared<bool>(false);
    QObject::connect(&socket, &QIODevice::readyRead, &context,
                     [socket = QPointer<QSslSocket>(&socket), &context, pending, read = std::move(read)] {
                         if (!socket->isEncrypted()) {
                             read();
                             return;
                         }
                         if (std::exchange(*pending, true))
                             return;
                         QMetaObject::invokeMethod(&context, [socket, pending, read] {
                             *pending = false;
                             if (socket && socket->bytesAvailable() > 0)
                                 read();
                         }, Qt::QueuedConnection);
                     });
}
