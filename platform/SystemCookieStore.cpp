/*
 * Hands out one cookie store for the whole process: the installed one if set, otherwise a built-in
 * one that answers nullopt for every address.
 */
#include "platform/SystemCookieStore.h"

namespace {

class NoSystemCookieStore : public ISystemCookieStore
{
public:
    std::optional<QString> CookiesForURL(const QString &) override { return std::nullopt; }
};

ISystemCookieStore *installedStore = nullptr;

} // namespace

ISystemCookieStore &SystemCookieStore()
{
    static NoSystemCookieStore runningSystem;
    return installedStore ? *installedStore : runningSystem;
}

void SetSystemCookieStore(ISystemCookieStore *store)
{
    installedStore = store;
}
