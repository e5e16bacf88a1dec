#pragma once

class TProgrammOptions;

// Lets the process-wide speed limiter follow the limit of the options' current speed mode while the
// main window exists; null options (the options going away) lift the limit.
void InstallSpeedLimitFromOptions(const TProgrammOptions *options);
