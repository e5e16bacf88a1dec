#pragma once

#include <optional>

#include <QString>

// The cookie store that the system's browsers share, asked for the cookies an address would be sent.
// Linux has no such store: the running system's answers nothing, and tests install one of their own.
class ISystemCookieStore
{
public:
    virtual ~ISystemCookieStore() = default;

    // The cookies for url as one "name=value; ..." text; none when the store cannot answer.
    virtual std::optional<QString> CookiesForURL(const QString &url) = 0;
};

// The store in use: the running system's unless a test installed another.
ISystemCookieStore &SystemCookieStore();
// Installs a store (not owned) in place of the running system's; nullptr restores it.
void SetSystemCookieStore(ISystemCookieStore *store);
