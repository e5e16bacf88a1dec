#include <QByteArray>

#include "FuzzInputFile.h"
#include "transfer/Rar5Headers.h"

// A downloaded archive's headers, read before libarchive walks it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Most inputs should get past the signature.
    QByteArray bytes("Rar!\x1a\x07\x01\x00", 8);
    bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = WriteFuzzInputFile("archive.rar", reinterpret_cast<const uint8_t *>(bytes.constData()),
                                            size_t(bytes.size()));
    (void)Rar5EncryptedMembers(path);
    return 0;
}
