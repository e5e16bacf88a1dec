#include <QByteArrayView>
#include <QtEndian>

#include "transfer/ZIP.h"

// The directory as fetched from a server, with the end record a tail could have given for it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView directory(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray end(22, '\0');
    end.replace(0, 4, "PK\x05\x06");
    qToLittleEndian<quint32>(quint32(size), end.data() + 12);
    qToLittleEndian<quint32>(0x7FFFFFF0u, end.data() + 16);
    TZIP zip{QString()};
    zip.CDOffset = 0x7FFFFFF0;
    zip.CDSize = qint64(size);
    if (!zip.LoadCentralDirectory(directory, QString()))
        return 0;
    for (size_t i = 0; i < zip.Members.size(); ++i)
        zip.Members[i].Selected = (size + i) % 3 != 0;
    if (zip.BuildRanges())
        (void)zip.BuildCentralDirectory(directory, end);
    zip.ApplyRangesToMembers();
    return 0;
}
