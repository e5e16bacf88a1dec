#pragma once

#include <optional>

#include <QString>

// The login that a site rule gives the addresses it matches.
struct TSiteLogin
{
    QString User;
    QString Password;
};

// What the transfer reads of the user's per-site rules. The list of site rules implements it.
class ISiteRules
{
public:
    virtual ~ISiteRules() = default;

    // The login of the rule that matches url (its user may be empty); none when no rule matches.
    virtual std::optional<TSiteLogin> LoginForURL(const QString &url) const = 0;
    // The proxy of the rule that matches url: 0 the default proxy rules (also when no rule matches), -1 no
    // proxy, above 0 an entry of the proxy list.
    virtual qint32 ProxyIDForURL(const QString &url) const = 0;
};
