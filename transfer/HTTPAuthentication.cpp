#include "transfer/HTTPAuthentication.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace {

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// name="value", name="value", ...
QString quotedPairs(const QList<std::pair<const char *, QString>> &pairs)
{
    QStringList pieces;
    for (const auto &[name, value] : pairs)
        pieces << QLatin1String(name) + QStringLiteral("=\"") + value + u'"';
    return pieces.join(QStringLiteral(", "));
}

} // namespace

QString BasicCredentials(const QString &user, const QString &password)
{
    return QString::fromLatin1((user + u':' + password).toUtf8().toBase64());
}

QString BasicAuthorization(const QString &user, const QString &password)
{
    return QStringLiteral("Basic ") + BasicCredentials(user, password);
}

QString GetDigestParam(const QString &Name, const QString &Text)
{
    const QString key = Name + QStringLiteral("=\"");
    const qsizetype at = Text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    const qsizetype to = Text.indexOf(u'"', from);
    return Text.mid(from, to < 0 ? -1 : to - from);
}

QString DigestResponse(const QString &challenge, const TDigestRequest &request, qint32 &nonceCount)
{
    const QString realm = GetDigestParam(QStringLiteral("realm"), challenge);
    if (realm.isEmpty())
        return {};
    const QString qop = GetDigestParam(QStringLiteral("qop"), challenge);
    const QString nonce = GetDigestParam(QStringLiteral("nonce"), challenge);
    const QString ha1 = md5Hex(request.User + u':' + realm + u':' + request.Password);
    QString a2 = request.Method + u':' + request.URI;
    if (qop == QLatin1String("auth-int"))
        a2 += u':' + md5Hex(request.EntityText);
    const QString ha2 = md5Hex(a2);

    if (qop != QLatin1String("auth") && qop != QLatin1String("auth-int"))
        return quotedPairs({{"username", request.User},
                            {"realm", realm},
                            {"nonce", nonce},
                            {"uri", request.URI},
                            {"response", md5Hex(ha1 + u':' + nonce + u':' + ha2)}});

    const QString nc = QStringLiteral("%1").arg(quint32(nonceCount), 8, 16, QChar(u'0'));
    ++nonceCount;
    const QString response = md5Hex(QStringList{ha1, nonce, nc, request.ClientNonce, qop, ha2}.join(u':'));
    return quotedPairs({{"username", request.User},
                        {"realm", realm},
                        {"nonce", nonce},
                        {"uri", request.URI},
                        {"qop", qop},
                        {"nc", nc},
                        {"cnonce", request.ClientNonce},
                        {"response", response}});
}

QString NewClientNonce()
{
    return md5Hex(QString::number(QRandomGenerator::system()->bounded(100000000)));
}
