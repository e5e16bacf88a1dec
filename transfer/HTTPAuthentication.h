#pragma once

#include <QString>
#include <QtGlobal>

// The header value after "Basic ": user:password in Base64, one line however long.
QString BasicCredentials(const QString &user, const QString &password);
// The whole header value: "Basic " and the credentials.
QString BasicAuthorization(const QString &user, const QString &password);

// The value of Name="..." in a challenge's parameters (the name found without regard to case); empty
// when it is missing.
QString GetDigestParam(const QString &Name, const QString &Text);

// What a Digest answer is computed over besides the challenge.
struct TDigestRequest
{
    QString User;
    QString Password;
    QString Method; // "GET" or "POST"
    QString URI;
    QString EntityText; // the challenge's answer header without its status line, for "auth-int"
    QString ClientNonce;
};

// The header value after "Digest " for challenge; empty when it names no realm. With a qop of "auth" or
// "auth-int" the answer carries nonceCount, which then counts on.
QString DigestResponse(const QString &challenge, const TDigestRequest &request, qint32 &nonceCount);

// A client nonce: the MD5 hex of a random number from 0 to 99999999 in decimal.
QString NewClientNonce();
