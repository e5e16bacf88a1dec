#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

// The caller's MD4 state from MD4Init to MD4Final.
class TMD4Context
{
private:
    friend class TEncryption;
    QCryptographicHash Hash{QCryptographicHash::Md4};
};

// The primitives of the NTLM messages: MD4 (RFC 1320), Base64 (RFC 4648, standard alphabet, padded) and
// single-block DES (FIPS 46-3). Nothing survives from one call to the next but the caller's MD4 context.
class TEncryption
{
public:
    static void MD4Init(TMD4Context &Context);
    static void MD4Update(TMD4Context &Context, QByteArrayView Data);
    // The 16-byte digest; the context starts afresh.
    static QByteArray MD4Final(TMD4Context &Context);

    static QByteArray Base64Encode(const QByteArray &Data);
    // Empty when Text holds anything but the alphabet and its padding.
    static QByteArray Base64Decode(const QByteArray &Text);

    // Encrypts one 8-byte block with a 56-bit key given as 7 bytes, spread over the 8 key bytes of DES
    // with the parity bits 0; empty when Key or Block has the wrong size.
    static QByteArray DESEncrypt(const QByteArray &Key, const QByteArray &Block);
};
