#pragma once

#include <QSslConfiguration>

// Puts the AES-128-GCM ciphers ahead of the others the configuration allows, which otherwise keep their
// order: as strong as the system's first choice in practice, and decrypted about half as fast again,
// which bounds a TLS download that runs on one processor.
void PreferFastCiphers(QSslConfiguration &tls);
