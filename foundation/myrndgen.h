#pragma once

#include <QtGlobal>
#include <array>

// The stored-value scramblers depend on these exact streams: changing either makes existing files and
// settings unreadable.

// Linear congruential generator: state := state * 134775813 + 1, a draw is the upper half of state * n.
class TRunTimeRandom
{
public:
    explicit TRunTimeRandom(quint32 seed = 0) : state(seed) {}
    void Seed(quint32 seed) { state = seed; }
    // A value in 0..n-1.
    quint32 Draw(quint32 n);

private:
    quint32 state;
};

// The universal generator of Marsaglia and Zaman with its published constants.
class TRanmarStream
{
public:
    // firstSeed in 0..31328, secondSeed in 0..30081.
    TRanmarStream(int firstSeed, int secondSeed);
    // A multiple of 2^-24 in [0, 1).
    double Next();

private:
    std::array<double, 98> u{}; // the lag table, used from position 1
    double c = 0;
    int i97 = 97;
    int j97 = 33;
};

// A fixed ring of 500 generated values plus a 0 in front; draws cycle through all 501 positions.
class TRanmar
{
public:
    static constexpr int TableSize = 501;

    void RanmarInit(quint32 seed);
    // The next ring entry modulo n.
    quint32 RanmarRandom(quint32 n);

private:
    std::array<quint32, TableSize> table{};
    int position = 0;
};
