#include <gtest/gtest.h>

#include "widgets/QualityTable.h"

TEST(QualityTable, IndexAndCodeMapBothWaysAndPassOthersThrough)
{
    struct Case
    {
        int index;
        int code;
    };
    const Case table[] = {{0, 11}, {1, 10}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 7}, {8, 5}, {9, 100}};
    for (const Case &c : table) {
        EXPECT_EQ(QualityIndexToCode(c.index), c.code) << c.index;
        EXPECT_EQ(QualityCodeToIndex(c.code), c.index) << c.code;
    }
    // Outside the table a value stands for itself: index 12, code 6 (an old 180p code picks the 240p entry).
    for (const int other : {-1, 12, 100}) {
        EXPECT_EQ(QualityIndexToCode(other), other);
    }
    for (const int other : {-1, 6, 8, 9, 12}) {
        EXPECT_EQ(QualityCodeToIndex(other), other);
    }
}
