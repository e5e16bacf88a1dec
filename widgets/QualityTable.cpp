/*
 * Looks codes up by position in one table and searches the same table for the way back.
 */
#include "widgets/QualityTable.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<int, 10> codeAtIndex{11, 10, 0, 1, 2, 3, 4, 7, 5, 100};

} // namespace

int QualityIndexToCode(int index)
{
    if (index < 0 || index >= static_cast<int>(codeAtIndex.size()))
        return index;
    return codeAtIndex[static_cast<std::size_t>(index)];
}

int QualityCodeToIndex(int code)
{
    for (std::size_t index = 0; index < codeAtIndex.size(); ++index) {
        if (codeAtIndex[index] == code)
            return static_cast<int>(index);
    }
    // Code 5 gives index 8, while 6 is not in the table and stays 6.
    return code;
}
