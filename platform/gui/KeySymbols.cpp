/*
 * Translates a Qt key into its X keysym number and name. Letters, digits and function keys are
 * computed from their offset in Qt's contiguous key ranges, the others come from a fixed table,
 * and a key in neither gives nothing.
 */
#include "platform/gui/KeySymbols.h"

#include <map>

namespace {

constexpr uint32_t KeysymF1 = 0xffbe;

} // namespace

std::optional<TKeySymbol> KeySymbolOf(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Key_O lies 14 after Key_A, so it becomes 'a' + 14 = 'o', keysym 0x6f.
        const char letter = char('a' + (key - Qt::Key_A));
        return TKeySymbol{uint32_t(letter), QByteArray(1, letter)};
    }
    // Qt's value, the character and the keysym coincide for digits: 5 is 0x35 in each.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return TKeySymbol{uint32_t(key), QByteArray(1, char(key))};
    // Key_F5 lies 4 after Key_F1: 0xffbe + 4 = 0xffc2, named F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return TKeySymbol{KeysymF1 + uint32_t(key - Qt::Key_F1), 'F' + QByteArray::number(key - Qt::Key_F1 + 1)};
    static const std::map<Qt::Key, TKeySymbol> others = {
        {Qt::Key_Space, {0x20, "space"}},          {Qt::Key_Backspace, {0xff08, "BackSpace"}},
        {Qt::Key_Tab, {0xff09, "Tab"}},            {Qt::Key_Return, {0xff0d, "Return"}},
        {Qt::Key_Pause, {0xff13, "Pause"}},        {Qt::Key_Escape, {0xff1b, "Escape"}},
        {Qt::Key_Home, {0xff50, "Home"}},          {Qt::Key_Left, {0xff51, "Left"}},
        {Qt::Key_Up, {0xff52, "Up"}},              {Qt::Key_Right, {0xff53, "Right"}},
        {Qt::Key_Down, {0xff54, "Down"}},          {Qt::Key_PageUp, {0xff55, "Page_Up"}},
        {Qt::Key_PageDown, {0xff56, "Page_Down"}}, {Qt::Key_End, {0xff57, "End"}},
        {Qt::Key_Print, {0xff61, "Print"}},        {Qt::Key_Insert, {0xff63, "Insert"}},
        {Qt::Key_Delete, {0xffff, "Delete"}}};
    const auto found = others.find(key);
    if (found == others.end())
        return std::nullopt;
    return found->second;
}
