#pragma once

#include <QStringView>
#include <optional>

#include "foundation/Numbers.h"

// A port number, 1 to 65535, written as a strict decimal integer.
inline std::optional<quint16> parsePortNumber(QStringView text)
{
    const std::optional<qint32> value = parseInt32Strict(text);
    if (!value || *value < 1 || *value > 65535)
        return std::nullopt;
    return static_cast<quint16>(*value);
}
