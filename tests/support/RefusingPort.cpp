/*
 * Binds a TCP socket to port 0 of the loopback address, so that the system picks a free port, and
 * reads that port back with getsockname. The destructor closes the socket, which gives the port
 * up.
 */
#include "RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RefusingPort::RefusingPort() : descriptor(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        number = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (descriptor >= 0)
        ::close(descriptor);
}
