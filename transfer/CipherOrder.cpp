/*
 * Rewrites a TLS configuration's cipher list with the AES-128-GCM ones first, adding and dropping
 * none.
 */
#include "transfer/CipherOrder.h"

#include <algorithm>

#include <QSslCipher>

namespace {

bool isAes128Gcm(const QSslCipher &cipher)
{
    const QString name = cipher.name();
    // TLS 1.3 suites carry the standard's full name, older ones OpenSSL's short form, such as
    // ECDHE-RSA-AES128-GCM-SHA256.
    return name == QLatin1String("TLS_AES_128_GCM_SHA256") || name.contains(QLatin1String("AES128-GCM"));
}

} // namespace

void PreferFastCiphers(QSslConfiguration &tls)
{
    QList<QSslCipher> ciphers = tls.ciphers();
    std::stable_partition(ciphers.begin(), ciphers.end(), isAes128Gcm);
    tls.setCiphers(ciphers);
}
