#pragma once

#include <functional>
#include <future>

// Runs one write of a file at a time on a shared writing thread, so that its owner goes on receiving
// while the page cache takes the bytes. The owner asks whether it ended, or waits for it; nothing
// reaches the owner from the writing thread.
class TWriteBehind
{
public:
    TWriteBehind() = default;
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;
    ~TWriteBehind() { Wait(); }

    // Starts write, which answers whether every byte went into the file. A write still running is
    // waited for first.
    void Start(std::function<bool()> write);
    // A write ran and has ended: Wait takes its result without waiting.
    bool Ended() const;
    // Waits for the write: its result, true when none was running.
    bool Wait();

private:
    std::future<bool> pending;
};
