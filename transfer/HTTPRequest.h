#pragma once

#include <QByteArray>
#include <QString>

#include "transfer/ProxyDeclarations.h"

// Everything one HTTP request of a section is made of, already decided by the section.
struct THTTPRequestParts
{
    QByteArray PostData;    // not empty: a POST request, always HTTP/1.0
    bool SizeQuery = false; // HEAD instead of GET
    bool UseProxy = false;
    TProxyType ProxyType = ptHTTP;
    qint32 TunnelState = 0; // 1: this is the CONNECT request
    QString Protocol;       // "http" or "https"
    QString Host;
    qint32 Port = 0;
    QString Document;
    QString HTTPVersion;
    QString UserAgent;
    QString Cookie;
    QString Referer;     // as it goes out; empty for none
    qint64 Position = 0; // of the part: above 0 from there on, below 0 the last -Position bytes
    bool SkipRange = false;
    bool GzipRangeProbe = false;
    bool NoCache = false;
    QString Authorization;  // the value after "Authorization: ", empty for none
    bool KeepAlive = false; // "Connection: Keep-Alive" (the first step of a server NTLM exchange)
    QString ProxyAuthorization;
    bool ProxyKeepAlive = false;
};

// A CR, LF or NUL in a text would end or split a header line.
bool HoldsLineBreak(const QString &text);

// The request bytes, each line ended by CR LF and the header by an empty line. Empty when a text that
// goes into a line holds a line break; refused then names that text.
QByteArray BuildHTTPRequest(const THTTPRequestParts &parts, QString &refused);

// A request as it goes into the log: the values of Authorization, Proxy-Authorization and Cookie lines
// become one "*" per character (an authorization keeps its scheme word).
QString MaskedRequestText(const QByteArray &request);

// The download address cut after the last "/" of its path (its query and fragment go too; an address
// without a path gives its server's root): the referer of an address without a rule.
QString CutAfterLastSlash(const QString &url);
