#include <gtest/gtest.h>

#include "transfer/NtlmMsgs.h"

// The published NTLMv1 example (user "User", password "Password", server challenge 0123456789abcdef)
// and messages whose bytes were written out by hand from the message layouts.

namespace {

const QByteArray challenge = QByteArray::fromHex("0123456789abcdef");
const QByteArray exampleLM = QByteArray::fromHex("98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
const QByteArray exampleNT = QByteArray::fromHex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94");

QByteArray decoded(const QString &base64)
{
    return QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

} // namespace

TEST(NTLM, ResponsesMatchThePublishedExample)
{
    EXPECT_EQ(TNTLM::LMResponse(QStringLiteral("Password"), challenge).toHex(), exampleLM.toHex());
    EXPECT_EQ(TNTLM::NTResponse(QStringLiteral("Password"), challenge).toHex(), exampleNT.toHex());
    // The LM password is upper-cased; the NT one keeps its case.
    EXPECT_EQ(TNTLM::LMResponse(QStringLiteral("PASSWORD"), challenge), exampleLM);
    EXPECT_NE(TNTLM::NTResponse(QStringLiteral("PASSWORD"), challenge), exampleNT);
}

TEST(NTLM, ALongPasswordIsCutForLMOnly)
{
    const QString longPassword = QStringLiteral("passwordpasswordXYZ");
    EXPECT_EQ(TNTLM::LMResponse(longPassword, challenge),
              TNTLM::LMResponse(QStringLiteral("passwordpasswo"), challenge));
    EXPECT_NE(TNTLM::NTResponse(longPassword, challenge),
              TNTLM::NTResponse(QStringLiteral("passwordpasswo"), challenge));
    EXPECT_EQ(TNTLM::NTResponse(longPassword, challenge).size(), 24);
}

TEST(NTLM, ToUnicodeGivesUtf16LittleEndian)
{
    EXPECT_EQ(TNTLM::ToUnicode(QStringLiteral("Ab")).toHex(), "41006200");
    EXPECT_EQ(TNTLM::ToUnicode(QString::fromUtf8("é€")).toHex(), "e900ac20");
    EXPECT_EQ(TNTLM::ToUnicode(QString()), QByteArray());
}

TEST(NTLM, NegotiateMessagesCarryWorkstationThenDomainUpperCased)
{
    const QByteArray names = QByteArray::fromHex("0300030024000000" // domain: 3 bytes at 36
                                                 "0400040020000000" // workstation: 4 bytes at 32
                                                 "41434354"         // "ACCT"
                                                 "444f4d");         // "DOM"
    const QByteArray start = QByteArray("NTLMSSP\0", 8) + QByteArray::fromHex("01000000");
    EXPECT_EQ(decoded(TNTLM::BuildNegotiate(QStringLiteral(" acct "), QStringLiteral("dom"), false)).toHex(),
              (start + QByteArray::fromHex("03b20000") + names).toHex());
    EXPECT_EQ(decoded(TNTLM::BuildNegotiate(QStringLiteral("acct"), QStringLiteral(" Dom"), true)).toHex(),
              (start + QByteArray::fromHex("07b208a0") + names).toHex());
}

TEST(NTLM, AuthenticateMessagesLayTheirPartsOutWithoutGaps)
{
    struct Case
    {
        bool squidMode;
        const char *header; // after the signature and the message type, up to the names
        const char *names;
    };
    const Case cases[] = {
        {false,
         "1800180052000000" // LM response at 82
         "180018006a000000" // NT response at 106
         "0600060040000000" // domain at 64
         "0800080046000000" // user at 70
         "040004004e000000" // workstation at 78
         "0000000082000000" // no session key, at the end (130)
         "01820000",
         "44004f004d00"     // "DOM"
         "5500730065007200" // "User", case kept
         "57005300"},       // "WS"
        {true,
         "1800180049000000" // LM response at 73
         "1800180061000000" // NT response at 97
         "0300030040000000" // domain at 64
         "0400040043000000" // user at 67
         "0200020047000000" // workstation at 71
         "0000000079000000" // no session key, at the end (121)
         "02820000",
         "444f4d"   // "DOM"
         "55736572" // "User"
         "5753"},   // "WS"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.squidMode);
        const QByteArray expected = QByteArray("NTLMSSP\0", 8) + QByteArray::fromHex("03000000") +
                                    QByteArray::fromHex(c.header) + QByteArray::fromHex(c.names) + exampleLM +
                                    exampleNT;
        const QString message =
            TNTLM::BuildAuthenticate(QStringLiteral(" dom"), QStringLiteral("ws "), QStringLiteral("User"),
                                     QStringLiteral("Password"), challenge, c.squidMode);
        EXPECT_EQ(decoded(message).toHex(), expected.toHex());
    }
}

TEST(NTLM, TheChallengeIsReadFromItsFixedPlace)
{
    const QByteArray typeTwo = QByteArray("NTLMSSP\0", 8) +
                               QByteArray::fromHex("02000000"            // type
                                                   "0c000c0030000000"    // target name
                                                   "01028100"            // flags
                                                   "0123456789abcdef"    // server challenge
                                                   "0000000000000000"    // reserved
                                                   "620062003c000000") + // target information
                               QByteArray(30, 'x');
    const QByteArray parsed = TNTLM::ParseChallenge(QString::fromLatin1(typeTwo.toBase64()));
    EXPECT_EQ(parsed, typeTwo.left(40));
    EXPECT_EQ(TNTLM::ServerChallenge(parsed), challenge);

    // Too short or not Base64: the record is zero-filled and the exchange goes on to be refused.
    for (const QString &broken : {QString::fromLatin1(typeTwo.left(20).toBase64()), QStringLiteral("%%%")}) {
        SCOPED_TRACE(broken.toStdString());
        const QByteArray record = TNTLM::ParseChallenge(broken);
        EXPECT_EQ(record.size(), 40);
        EXPECT_EQ(TNTLM::ServerChallenge(record), QByteArray(8, '\0'));
    }
}
