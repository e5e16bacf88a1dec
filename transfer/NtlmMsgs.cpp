/*
 * Builds the two client messages of an NTLM exchange and picks the server's challenge out of the
 * message between them. Each client message is a fixed header of descriptors followed by the data
 * they point to, so the order of the final concatenation must match the offsets computed before
 * it. The caller passes the server's text through ParseChallenge and ServerChallenge, and the
 * resulting eight bytes to BuildAuthenticate, which derives both password responses from them.
 */
#include "transfer/NtlmMsgs.h"

#include <QtEndian>

#include "transfer/Encryption.h"

namespace {

// The length is given because the signature's closing zero byte belongs to it.
const QByteArray Signature("NTLMSSP\0", 8);
constexpr quint32 NegotiateFlags = 0x0000B203;
constexpr quint32 SquidNegotiateFlags = 0xA008B207;
constexpr quint32 AuthenticateFlags = 0x00008201;
// Single-byte names must be flagged as such: a peer reads names flagged Unicode as UTF-16 and refuses them.
constexpr quint32 SingleByteAuthenticateFlags = 0x00008202;
// Signature 8, type 4, flags 4 and two descriptors of 8 bytes each. Offsets count from the
// message's start, so a field added to the header must be added here too.
constexpr qsizetype NegotiateHeaderSize = 32;
// Signature 8, type 4, six descriptors of 8 bytes each and flags 4.
constexpr qsizetype AuthenticateHeaderSize = 64;
constexpr qsizetype ChallengeRecordSize = 40;
constexpr qsizetype ServerChallengeOffset = 24;
constexpr qsizetype LMPasswordLength = 14;

void appendLE16(QByteArray &message, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    message.append(bytes, 2);
}

void appendLE32(QByteArray &message, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    message.append(bytes, 4);
}

// A buffer descriptor: the length twice (as length and maximum length), then the offset.
void appendBuffer(QByteArray &message, qsizetype length, qsizetype offset)
{
    appendLE16(message, quint16(length));
    appendLE16(message, quint16(length));
    appendLE32(message, quint32(offset));
}

// Only ASCII letters change: the names' other letters are compared by the server as they are.
QString upperAscii(QString text)
{
    for (QChar &c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

QByteArray singleBytes(const QString &text)
{
    return text.toUtf8();
}

QByteArray upperName(const QString &text)
{
    return singleBytes(upperAscii(text.trimmed()));
}

// Three DES keys from the 16-byte hash and five zero bytes, each encrypting the challenge.
QByteArray challengeResponse(const QByteArray &hash, const QByteArray &serverChallenge)
{
    // 16 + 5 bytes make 21, cut into three keys of 7; the last holds the hash's final two bytes
    // and the five zeros. The three 8-byte results form the 24-byte response.
    const QByteArray keys = hash + QByteArray(5, '\0');
    QByteArray response;
    for (qsizetype at = 0; at < 21; at += 7)
        response += TEncryption::DESEncrypt(keys.mid(at, 7), serverChallenge);
    return response;
}

QString base64Text(const QByteArray &message)
{
    return QString::fromLatin1(TEncryption::Base64Encode(message));
}

} // namespace

QString TNTLM::BuildNegotiate(const QString &Workstation, const QString &Domain, bool SquidMode)
{
    const QByteArray workstation = upperName(Workstation);
    const QByteArray domain = upperName(Domain);
    QByteArray message = Signature;
    appendLE32(message, 1);
    appendLE32(message, SquidMode ? SquidNegotiateFlags : NegotiateFlags);
    // The domain's descriptor comes first although its text comes last. With workstation "PC" and
    // domain "OFFICE" the workstation lies at 32 and the domain at 34.
    appendBuffer(message, domain.size(), NegotiateHeaderSize + workstation.size());
    appendBuffer(message, workstation.size(), NegotiateHeaderSize);
    return base64Text(message + workstation + domain);
}

QByteArray TNTLM::ParseChallenge(const QString &Base64Text)
{
    QByteArray challenge =
        TEncryption::Base64Decode(Base64Text.trimmed().toLatin1()).left(ChallengeRecordSize);
    // The cut to 40 bytes above keeps this count from going negative, and the filling lets
    // ServerChallenge find its eight bytes even in an empty challenge.
    challenge.append(ChallengeRecordSize - challenge.size(), '\0');
    return challenge;
}

QByteArray TNTLM::ServerChallenge(const QByteArray &Challenge)
{
    return Challenge.mid(ServerChallengeOffset, 8);
}

QString TNTLM::BuildAuthenticate(const QString &Domain, const QString &Workstation, const QString &User,
                                 const QString &Password, const QByteArray &ServerChallenge, bool SquidMode)
{
    const QString domainName = upperAscii(Domain.trimmed());
    const QString workstationName = upperAscii(Workstation.trimmed());
    // The texts are encoded before any offset is computed, because lengths and offsets count
    // bytes, not characters. The user name is neither trimmed nor upper-cased, unlike the other
    // two.
    const QByteArray domain = SquidMode ? singleBytes(domainName) : ToUnicode(domainName);
    const QByteArray user = SquidMode ? singleBytes(User) : ToUnicode(User);
    const QByteArray workstation = SquidMode ? singleBytes(workstationName) : ToUnicode(workstationName);
    const QByteArray lm = LMResponse(Password, ServerChallenge);
    const QByteArray nt = NTResponse(Password, ServerChallenge);

    // For "OFFICE", "ann" and "PC" in UTF-16 (12, 6 and 4 bytes) the user lies at 76, the
    // workstation at 82, the LM response at 86, the NT response at 110 and the end at 134.
    const qsizetype userOffset = AuthenticateHeaderSize + domain.size();
    const qsizetype workstationOffset = userOffset + user.size();
    const qsizetype lmOffset = workstationOffset + workstation.size();
    const qsizetype ntOffset = lmOffset + lm.size();
    const qsizetype end = ntOffset + nt.size();

    QByteArray message = Signature;
    appendLE32(message, 3);
    appendBuffer(message, lm.size(), lmOffset);
    appendBuffer(message, nt.size(), ntOffset);
    appendBuffer(message, domain.size(), AuthenticateHeaderSize);
    appendBuffer(message, user.size(), userOffset);
    appendBuffer(message, workstation.size(), workstationOffset);
    // The sixth buffer is empty, but its descriptor still fills its 8 bytes of the fixed header.
    appendBuffer(message, 0, end);
    appendLE32(message, SquidMode ? SingleByteAuthenticateFlags : AuthenticateFlags);
    return base64Text(message + domain + user + workstation + lm + nt);
}

QByteArray TNTLM::LMResponse(const QString &Password, const QByteArray &ServerChallenge)
{
    static const QByteArray magic("KGS!@#$%");
    // Only the first 14 bytes of the upper-cased password count, and a shorter one is filled with
    // zeros: "Secret" becomes "SECRET" and eight zero bytes. Each half of 7 bytes is then a DES
    // key for the same constant.
    QByteArray password = singleBytes(Password).toUpper().left(LMPasswordLength);
    password.append(LMPasswordLength - password.size(), '\0');
    const QByteArray hash =
        TEncryption::DESEncrypt(password.left(7), magic) + TEncryption::DESEncrypt(password.mid(7), magic);
    return challengeResponse(hash, ServerChallenge);
}

QByteArray TNTLM::NTResponse(const QString &Password, const QByteArray &ServerChallenge)
{
    TMD4Context context;
    TEncryption::MD4Init(context);
    // Unlike the LM response, this one takes the password at full length and with its case kept.
    TEncryption::MD4Update(context, ToUnicode(Password));
    return challengeResponse(TEncryption::MD4Final(context), ServerChallenge);
}

QByteArray TNTLM::ToUnicode(const QString &Text)
{
    // Two bytes for each UTF-16 code unit, so a character outside the basic plane takes four. The
    // conversion below fills the whole buffer.
    QByteArray bytes(Text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(Text.utf16(), Text.size(), bytes.data());
    return bytes;
}
