#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include "PeerServer.h"

// Apache asking for a Digest login in realm for the addresses under location, from the one user that
// setDigestUser gives it; extraConfig goes in as well.
inline PeerOptions digestLoginOptions(const QByteArray &location, const QByteArray &realm,
                                      const QByteArray &extraConfig = {})
{
    PeerOptions options;
    options.extraConfig = "LoadModule auth_digest_module @MODULES@/mod_auth_digest.so\n"
                          "LoadModule authn_core_module @MODULES@/mod_authn_core.so\n"
                          "LoadModule authn_file_module @MODULES@/mod_authn_file.so\n"
                          "LoadModule authz_user_module @MODULES@/mod_authz_user.so\n"
                          "<Location " + location + ">\n AuthType Digest\n AuthName \"" + realm + "\"\n"
                          " AuthDigestProvider file\n AuthUserFile @DIR@/www/digest-users\n"
                          " Require valid-user\n</Location>\n" + extraConfig;
    return options;
}

inline void setDigestUser(const PeerServer &apache, const QByteArray &realm, const QByteArray &user,
                          const QByteArray &password)
{
    const QByteArray hash = QCryptographicHash::hash(user + ':' + realm + ':' + password, QCryptographicHash::Md5);
    apache.writeDocument(QStringLiteral("digest-users"), user + ':' + realm + ':' + hash.toHex() + '\n');
}
