#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "transfer/ProxyDeclarations.h"

// The address to hand a reader that sends the login of its address along every redirect it follows (the
// video tool). Where the page's redirects leave its origin (scheme, host and port): that address, without
// the login. Else the address they end at, with the page's login when the server answered there without
// refusing it. The redirects are followed on the origin only, by GET requests that carry the login as that
// reader sends it and whose bodies are not read, through proxy when one is given. A page without a login
// is not asked. Blocks until the end is known, a request fails or stopped() turns true.
QString PageAfterRedirects(const QString &page, const std::optional<TProxySettings> &proxy,
                           const std::function<bool()> &stopped);
