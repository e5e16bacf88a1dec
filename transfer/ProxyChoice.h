#pragma once

#include <QString>

#include "transfer/ProxyDeclarations.h"

class TProgrammOptions;
class TProxyList;
class TSitePasswordList;

// The proxy for an http or https address fetched outside a download (probes, one-shot requests, the
// add-download window): a site rule's proxy, else the system's proxy or the proxies of the options,
// each filtered by its bypass list. True with Settings filled; false for a direct connection (always
// for ftp, file and magnet addresses). ProxyList and SiteRules may be absent.
bool ChooseProxyForURL(const QString &URL, const TProgrammOptions &Options, const TProxyList *ProxyList,
                       const TSitePasswordList *SiteRules, TProxySettings &Settings);
