#pragma once

// The one mapping between a position in a quality list (8K, 4K, 1080p, 720p, 480p, 360p, 240p, 144p, mp3,
// playlist) and the stored video quality code. A value outside the table comes back unchanged, so an unknown
// code still picks the entry with that number.
int QualityIndexToCode(int index);
int QualityCodeToIndex(int code);
