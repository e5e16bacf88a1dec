#pragma once

#include <QString>

#include "transfer/OneShotClient.h"

// One blocking GET or HEAD request, for helpers that need a page or a status at once. Redirects are
// not followed.
class THTTPSGET
{
public:
    // httpVersion: 0 HTTP/1.0, 1 HTTP/1.1. Blocks for at most timeoutMs. result: for status 200 (or 206)
    // "200" after a HEAD and the body after a GET; for 204, 403 or 404 that number; after any other status or
    // a failure it stays as passed.
    static void Get(const QString &URL, TOneShotMethod method, const QString &userAgent, qint32 httpVersion,
                    qint32 timeoutMs, const TProxySettings *proxy, QString &result);
};
