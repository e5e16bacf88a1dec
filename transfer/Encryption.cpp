/*
 * Encrypts one DES block in plain integer arithmetic and wraps the caller's hash context and Qt's
 * Base64 behind TEncryption. For DES, the 7-byte key and 8-byte block become 64-bit numbers, the
 * key is expanded into sixteen subkeys, and sixteen rounds mix them into the block before it turns
 * back into bytes. The helpers keep no state and exchange values by return. The hash functions
 * work on a context the caller owns: updates add to it until the final call takes the digest and
 * empties it.
 */
#include "transfer/Encryption.h"

#include <array>

namespace {

// Tables of FIPS 46-3; bit positions count from 1 at the most significant bit.
constexpr std::array<quint8, 64> InitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of InitialPermutation: that table moves bit 58 to position 1, and entry 58 here is
// 1, which moves it back.
constexpr std::array<quint8, 64> FinalPermutation = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// Eight groups of six. Each group repeats the edge bits of its neighbours, wrapping from 32 to 1,
// so 32 bits become 48.
constexpr std::array<quint8, 48> Expansion = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::array<quint8, 32> Permutation = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Multiples of 8 are absent, so the low bit of each key byte never reaches the cipher. The first
// 28 entries fill one key half, the last 28 the other.
constexpr std::array<quint8, 56> PermutedChoice1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<quint8, 48> PermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so both key halves are back at their starting value after the last
// round.
constexpr std::array<quint8, 16> KeyShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each row of 16 is chosen by the outer bits of a 6-bit group, the column by its inner four.
constexpr quint8 SBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Picks bits of an inputBits-wide value by the 1-based positions of a table, most significant first.
template <size_t N> quint64 permute(quint64 value, int inputBits, const std::array<quint8, N> &table)
{
    // The table's length sets the width of the result. Position 58 of a 64-bit value, for example,
    // is read by shifting right by 6.
    quint64 result = 0;
    for (quint8 position : table)
        result = (result << 1) | ((value >> (inputBits - position)) & 1);
    return result;
}

quint32 rotateLeft28(quint32 half, int count)
{
    // Needs a half with nothing above bit 27, or the right shift would bring in stray bits.
    // 0x08000001 rotated by 1 gives 0x00000003: the top bit wraps round and the mask drops its
    // shifted copy.
    return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

std::array<quint64, 16> keySchedule(quint64 key)
{
    const quint64 chosen = permute(key, 64, PermutedChoice1);
    quint32 c = quint32(chosen >> 28) & 0x0FFFFFFF;
    quint32 d = quint32(chosen) & 0x0FFFFFFF;
    std::array<quint64, 16> subkeys{};
    for (size_t round = 0; round < 16; ++round) {
        // The rotations accumulate from round to round, so the subkeys can only be produced in
        // order.
        c = rotateLeft28(c, KeyShifts[round]);
        d = rotateLeft28(d, KeyShifts[round]);
        subkeys[round] = permute((quint64(c) << 28) | d, 56, PermutedChoice2);
    }
    return subkeys;
}

quint32 feistel(quint32 right, quint64 subkey)
{
    const quint64 mixed = permute(right, 32, Expansion) ^ subkey;
    quint32 substituted = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 takes the top six bits of the 48 and box 7 the lowest six.
        const int group = int(mixed >> (42 - 6 * box)) & 0x3F;
        // For group 011011 the outer bits give row 1 and the inner bits 1101 column 13, so the
        // first box yields 5.
        const int row = ((group & 0x20) >> 4) | (group & 1);
        const int column = (group >> 1) & 0x0F;
        substituted = (substituted << 4) | SBoxes[box][row * 16 + column];
    }
    return quint32(permute(substituted, 32, Permutation));
}

quint64 encryptBlock(quint64 block, quint64 key)
{
    const std::array<quint64, 16> subkeys = keySchedule(key);
    const quint64 permuted = permute(block, 64, InitialPermutation);
    quint32 left = quint32(permuted >> 32);
    quint32 right = quint32(permuted);
    for (quint64 subkey : subkeys) {
        // Computed before left is overwritten, because the round needs the old values of both
        // halves.
        const quint32 next = left ^ feistel(right, subkey);
        left = right;
        right = next;
    }
    // The halves are swapped once more before the final permutation.
    return permute((quint64(right) << 32) | left, 64, FinalPermutation);
}

// The 56 key bits, 7 to a byte in its high bits, the parity bit left 0.
quint64 spreadKey(const QByteArray &key)
{
    // The cast keeps a char of 0x80 or above from being sign-extended into the neighbouring bits.
    const auto byte = [&](int index) { return quint8(key[index]); };
    quint64 spread = byte(0);
    // Each output byte joins the last n bits of one key byte to the first bits of the next. With
    // key bytes 0x01 and 0x80, n = 1 gives 0x80 | 0x40 = 0xC0.
    for (int n = 1; n < 7; ++n)
        spread = (spread << 8) | (quint8((byte(n - 1) << (8 - n)) | (byte(n) >> n)) & 0xFE);
    return (spread << 8) | quint8(byte(6) << 1);
}

quint64 toNumber(const QByteArray &bytes)
{
    // The first byte ends up most significant, which matches the tables' count from the top bit.
    // Beyond eight bytes the earliest would be shifted out.
    quint64 number = 0;
    for (char byte : bytes)
        number = (number << 8) | quint8(byte);
    return number;
}

QByteArray toBytes(quint64 number)
{
    // Starts at full length so that leading zero bytes stay in the result.
    QByteArray bytes(8, '\0');
    for (int index = 7; index >= 0; --index, number >>= 8)
        bytes[index] = char(number & 0xFF);
    return bytes;
}

} // namespace

void TEncryption::MD4Init(TMD4Context &Context)
{
    Context.Hash.reset();
}

void TEncryption::MD4Update(TMD4Context &Context, QByteArrayView Data)
{
    Context.Hash.addData(Data);
}

QByteArray TEncryption::MD4Final(TMD4Context &Context)
{
    // Read before the reset, which discards everything added. The context can then take another
    // message without MD4Init.
    const QByteArray digest = Context.Hash.result();
    Context.Hash.reset();
    return digest;
}

QByteArray TEncryption::Base64Encode(const QByteArray &Data)
{
    return Data.toBase64();
}

QByteArray TEncryption::Base64Decode(const QByteArray &Text)
{
    // Decoding is strict: an invalid character makes the whole result empty instead of being
    // skipped. Empty input gives the same result, so callers cannot tell the two apart by it.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(Text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QByteArray TEncryption::DESEncrypt(const QByteArray &Key, const QByteArray &Block)
{
    // Exactly one block, without padding or chaining. The size check also protects spreadKey,
    // which reads key bytes 0 to 6 unconditionally; an empty result means a wrong size.
    if (Key.size() != 7 || Block.size() != 8)
        return {};
    return toBytes(encryptBlock(toNumber(Block), spreadKey(Key)));
}
