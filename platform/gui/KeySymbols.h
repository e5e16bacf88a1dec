#pragma once

#include <QByteArray>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <optional>

// A key as the X keyboard names it: the keysym's number and its name ("o", "F5", "Page_Up").
struct TKeySymbol
{
    uint32_t Code;
    QByteArray Name;
};

// The symbol of a Qt key; letters by their unshifted symbol, which finds the key whatever the Shift
// state. Nothing for a key without a fixed symbol.
std::optional<TKeySymbol> KeySymbolOf(Qt::Key key);
