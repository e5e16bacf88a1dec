#include <gtest/gtest.h>

#include "transfer/Encryption.h"

// Known answers from the published documents: RFC 1320 (MD4), RFC 4648 (Base64), the classic DES test
// vectors and the NTLMv1 example of the protocol's documentation.

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray md4InPieces(const QByteArray &data, int pieceSize)
{
    TMD4Context context;
    TEncryption::MD4Init(context);
    for (qsizetype at = 0; at < data.size(); at += pieceSize)
        TEncryption::MD4Update(context, data.mid(at, pieceSize));
    return TEncryption::MD4Final(context);
}

// The 56 key bits of an 8-byte DES key with parity bits, packed into 7 bytes.
QByteArray sevenByteKey(const QByteArray &eightByteKey)
{
    quint64 bits = 0;
    for (char byte : eightByteKey)
        bits = (bits << 7) | (quint8(byte) >> 1);
    QByteArray key(7, '\0');
    for (int index = 6; index >= 0; --index, bits >>= 8)
        key[index] = char(bits & 0xFF);
    return key;
}

// Three DES keys from 16 bytes and 5 zero bytes, each encrypting the challenge: the NTLMv1 responses.
QByteArray challengeResponse(const QByteArray &hash, const QByteArray &challenge)
{
    const QByteArray keys = hash + QByteArray(5, '\0');
    return TEncryption::DESEncrypt(keys.mid(0, 7), challenge) +
           TEncryption::DESEncrypt(keys.mid(7, 7), challenge) +
           TEncryption::DESEncrypt(keys.mid(14, 7), challenge);
}

} // namespace

TEST(Encryption, MD4GivesTheRfcDigestsHoweverTheDataIsFedIn)
{
    struct Case
    {
        QByteArray data;
        const char *digest;
    };
    const Case cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.constData());
        // Pieces of 1, 7 and 63 bytes straddle the 64-byte blocks of the long inputs.
        for (int pieceSize : {1, 7, 63, 1000})
            EXPECT_EQ(md4InPieces(c.data, pieceSize).toHex(), QByteArray(c.digest)) << pieceSize;
    }
}

TEST(Encryption, MD4FinalAndInitStartTheContextAfresh)
{
    TMD4Context context;
    TEncryption::MD4Init(context);
    TEncryption::MD4Update(context, "left over");
    TEncryption::MD4Init(context);
    TEncryption::MD4Update(context, "abc");
    EXPECT_EQ(TEncryption::MD4Final(context).toHex(), "a448017aaf21d8525fc10ae87aa6729d");
    TEncryption::MD4Update(context, "a");
    EXPECT_EQ(TEncryption::MD4Final(context).toHex(), "bde52cb31de33e46245e05fbdbd6fb24");
}

TEST(Encryption, Base64FollowsTheRfcBothWays)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {hex("fbff"), "+/8="},
    };
    for (const auto &[data, text] : cases) {
        SCOPED_TRACE(text.constData());
        EXPECT_EQ(TEncryption::Base64Encode(data), text);
        EXPECT_EQ(TEncryption::Base64Decode(text), data);
    }
    // A challenge with foreign characters is refused whole rather than read with bytes left out.
    for (const QByteArray &malformed :
         {QByteArray("Zm9v*mFy"), QByteArray("Zm9v\r\nYmFy"), QByteArray("Zg==Zg")})
        EXPECT_EQ(TEncryption::Base64Decode(malformed), QByteArray()) << malformed.constData();
}

TEST(Encryption, DESPassesTheStandardVectorsWithSevenByteKeys)
{
    struct Case
    {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "0000000000000000", "8ca64de9c1b123a7"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"fefefefefefefefe", "ffffffffffffffff", "7359b2163e4edc58"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TEncryption::DESEncrypt(sevenByteKey(hex(c.key)), hex(c.plain)).toHex(),
                  QByteArray(c.cipher));
    }
    // The LM hash of an empty password: the magic text under the all-zero key.
    EXPECT_EQ(TEncryption::DESEncrypt(QByteArray(7, '\0'), "KGS!@#$%").toHex(), "aad3b435b51404ee");
    EXPECT_EQ(TEncryption::DESEncrypt(QByteArray(8, '\0'), "KGS!@#$%"), QByteArray());
    EXPECT_EQ(TEncryption::DESEncrypt(QByteArray(7, '\0'), "KGS!@#$"), QByteArray());
}

TEST(Encryption, PrimitivesGiveThePublishedNtlmV1Example)
{
    // User "User", password "Password", server challenge 0123456789abcdef.
    const QByteArray challenge = hex("0123456789abcdef");
    TMD4Context context;
    TEncryption::MD4Init(context);
    TEncryption::MD4Update(context, QByteArrayView("P\0a\0s\0s\0w\0o\0r\0d\0", 16));
    const QByteArray ntHash = TEncryption::MD4Final(context);
    EXPECT_EQ(ntHash.toHex(), "a4f49c406510bdcab6824ee7c30fd852");
    EXPECT_EQ(challengeResponse(ntHash, challenge).toHex(),
              "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");

    const QByteArray lmPassword = QByteArray("PASSWORD") + QByteArray(6, '\0');
    const QByteArray lmHash = TEncryption::DESEncrypt(lmPassword.left(7), "KGS!@#$%") +
                              TEncryption::DESEncrypt(lmPassword.mid(7), "KGS!@#$%");
    EXPECT_EQ(lmHash.toHex(), "e52cac67419a9a224a3b108f3fa6cb6d");
    EXPECT_EQ(challengeResponse(lmHash, challenge).toHex(),
              "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
}
