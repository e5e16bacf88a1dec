/*
 * Checks that PreferFastCiphers moves the AES-128-GCM ciphers of a TLS configuration to the front
 * while it adds, loses and reorders nothing else.
 */
#include <gtest/gtest.h>

#include <QSslCipher>

#include "transfer/CipherOrder.h"

namespace {

bool isAes128Gcm(const QSslCipher &cipher)
{
    return cipher.name().contains(QLatin1String("AES128-GCM")) || cipher.name() == QLatin1String("TLS_AES_128_GCM_SHA256");
}

QList<QSslCipher> withoutAes128Gcm(QList<QSslCipher> ciphers)
{
    ciphers.removeIf(isAes128Gcm);
    return ciphers;
}

TEST(CipherOrder, TheAes128GcmCiphersComeFirstAndTheOthersKeepTheSystemsOrder)
{
    const QList<QSslCipher> system = QSslConfiguration::defaultConfiguration().ciphers();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    PreferFastCiphers(tls);
    const QList<QSslCipher> ordered = tls.ciphers();

    ASSERT_EQ(ordered.size(), system.size());
    const auto fast = qsizetype(std::count_if(system.cbegin(), system.cend(), isAes128Gcm));
    // The all_of below holds trivially for an empty range, so at least one such cipher must be on
    // the system for the test to mean something.
    ASSERT_GT(fast, 0);
    EXPECT_TRUE(std::all_of(ordered.cbegin(), ordered.cbegin() + fast, isAes128Gcm));
    EXPECT_EQ(ordered.first().name(), QStringLiteral("TLS_AES_128_GCM_SHA256")); // the TLS 1.3 one
    EXPECT_EQ(withoutAes128Gcm(ordered), withoutAes128Gcm(system));
}

} // namespace
