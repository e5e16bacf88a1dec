#include <QByteArrayView>

#include "foundation/IconLibrary.h"

// A skin's icon library as unpacked: every icon is read and its best picture for the sizes a skin asks
// is wrapped as the image readers take it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<TIconImages>> icons = ReadIconLibrary(file);
    if (!icons)
        return 0;
    for (const TIconImages &icon : *icons) {
        for (const int side : {16, 32}) {
            if (const TIconImage *image = BestIconImage(icon, side))
                (void)IconFileOf(*image);
        }
    }
    return 0;
}
