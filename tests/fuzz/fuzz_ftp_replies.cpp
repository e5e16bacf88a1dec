#include <algorithm>
#include <cstdlib>

#include <QByteArray>

#include "transfer/FTPReplyFramer.h"

// Feeds control-connection bytes in pieces of 1 to 16 bytes (low bits of the first input byte); bit 4
// starts with a tunnel answer expected, bit 5 has every third reply close the connection. A reply that
// is empty, holds an LF without its CR, ends with one or outgrows the bound stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int pieceSize = (data[0] & 15) + 1;
    const bool closeSometimes = data[0] & 32;
    int delivered = 0;
    TFTPReplyFramer framer([&](const QByteArray &reply) {
        const bool strayLineEnd = QByteArray(reply).replace("\r\n", "").contains('\n');
        if (reply.isEmpty() || strayLineEnd || reply.endsWith("\r\n") ||
            reply.size() > TFTPReplyFramer::MaxReplyBytes + 2)
            std::abort();
        return !(closeSometimes && ++delivered % 3 == 0);
    });
    if (data[0] & 16)
        framer.ExpectTunnelAnswer();
    for (size_t at = 1; at < size; at += size_t(pieceSize)) {
        const qsizetype length = qsizetype(std::min(size - at, size_t(pieceSize)));
        (void)framer.Feed(QByteArrayView(reinterpret_cast<const char *>(data + at), length));
    }
    return 0;
}
