#pragma once

#include <QByteArray>
#include <QString>

// The messages of an NTLM (version 1) exchange over HTTP: the negotiate message, the reading of the
// server's challenge and the authenticate message, each as the Base64 text of a header value.
class TNTLM
{
public:
    // The negotiate message (type 1). SquidMode asks for the extended flags that a squid proxy expects.
    static QString BuildNegotiate(const QString &Workstation, const QString &Domain, bool SquidMode);
    // The first 40 bytes of the decoded challenge message (type 2), zero-filled when it is shorter or
    // is no Base64: such a challenge then gets an answer that the server refuses.
    static QByteArray ParseChallenge(const QString &Base64Text);
    // The 8-byte server challenge of a parsed challenge message.
    static QByteArray ServerChallenge(const QByteArray &Challenge);
    // The authenticate message (type 3) with the LM and NT responses to ServerChallenge. In SquidMode the
    // names go as single bytes instead of UTF-16.
    static QString BuildAuthenticate(const QString &Domain, const QString &Workstation, const QString &User,
                                     const QString &Password, const QByteArray &ServerChallenge,
                                     bool SquidMode);

    // The 24-byte challenge responses of NTLMv1.
    static QByteArray LMResponse(const QString &Password, const QByteArray &ServerChallenge);
    static QByteArray NTResponse(const QString &Password, const QByteArray &ServerChallenge);
    // Text as UTF-16LE: an ASCII character becomes its byte followed by a zero byte.
    static QByteArray ToUnicode(const QString &Text);
};
