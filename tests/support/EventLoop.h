#pragma once

#include <functional>

// Runs the event loop until condition holds or boundMs pass; returns whether it held.
bool waitUntil(const std::function<bool()> &condition, int boundMs = 5000);
