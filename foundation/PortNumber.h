#pragma once

#include <QStringView>
#include <optional>

#include "foundation/Numbers.h"

// value as a port, 1 to 65535; none for any other number, which no socket may be given wrapped.
inline std::optional<quint16> portNumber(qint64 value)
{
    if (value < 1)
        return std::nullopt;
    return fittingNumber<quint16>(value);
}

// A port number, 1 to 65535, written as a strict decimal integer.
inline std::optional<quint16> parsePortNumber(QStringView text)
{
    const std::optional<qint32> value = parseInt32Strict(text);
    return value ? portNumber(*value) : std::nullopt;
}
