#pragma once

#include <vector>

#include <QtGlobal>

#include "transfer/ZIP.h"

// Joins damaged ranges (in archive order) so that at most ten remain and none lies less than 100 bytes
// after the previous one, so that they fit a part table with a closing record. The bytes they cover.
qint64 MergeDamagedRanges(std::vector<TZIPErrorEntry> &Ranges);
