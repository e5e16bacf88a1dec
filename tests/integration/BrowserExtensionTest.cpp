/*
 * Compares the browser extension's files in the source tree with the constants the host is built
 * with. The manifest is parsed, its key is hashed into a Chromium id, and its ids, permissions and
 * scripts are checked against the host's side. No browser is needed, so a change made on one side
 * alone shows up here.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

#include "integration/browserhost/BrowserExtensionIds.h"

namespace {

const QString extensionDir = QStringLiteral(TARVELO_SOURCE_DIR "/data/browser-extension/");

QByteArray fileBytes(const QString &name)
{
    QFile file(extensionDir + name);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a file that will not
    // open gives empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
    return file.readAll();
}

// Drops order and repeats, so lists compare by content; a value that is no array gives an empty
// set.
QSet<QString> texts(const QJsonValue &array)
{
    QSet<QString> set;
    for (const QJsonValue &value : array.toArray())
        set.insert(value.toString());
    return set;
}

// The id a Chromium-family browser gives an extension: the first 16 bytes of the SHA-256 of its public
// key, each half-byte written as a letter from "a" to "p".
QString chromiumIdOf(const QByteArray &publicKey)
{
    const QByteArray digest = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(16);
    QString id;
    for (const char byte : digest) {
        // High half first: 0x3F gives "d", then "p".
        id += QChar(u'a' + ((uchar(byte) >> 4) & 0xF));
        id += QChar(u'a' + (uchar(byte) & 0xF));
    }
    return id;
}

} // namespace

TEST(BrowserExtension, TheManifestGivesTheIdsTheHostAcceptsAndAsksForLittle)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fileBytes("manifest.json"), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    const QJsonObject manifest = document.object();

    EXPECT_EQ(chromiumIdOf(QByteArray::fromBase64(manifest.value("key").toString().toLatin1())), ChromiumExtensionId);
    EXPECT_EQ(manifest.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString(),
              FirefoxExtensionId);
    // The manifest may ask for fewer of these but for nothing else, while the host permissions
    // below must match exactly.
    const QSet<QString> allowed = {"contextMenus", "nativeMessaging", "cookies"};
    EXPECT_TRUE(allowed.contains(texts(manifest.value("permissions"))));
    EXPECT_TRUE(manifest.value("optional_permissions").isUndefined());
    EXPECT_EQ(texts(manifest.value("host_permissions")), (QSet<QString>{"http://*/*", "https://*/*"}));

    const QJsonObject background = manifest.value("background").toObject();
    // Without a service_worker an empty name would join the set, and fileBytes would fail on
    // opening the folder itself.
    QSet<QString> scripts = texts(background.value("scripts"));
    scripts.insert(background.value("service_worker").toString());
    for (const QJsonValue &content : manifest.value("content_scripts").toArray())
        scripts.unite(texts(content.toObject().value("js")));
    bool namesHost = false;
    for (const QString &script : scripts)
        namesHost = namesHost || fileBytes(script).contains("\"" + BrowserHostName.toUtf8() + "\"");
    EXPECT_TRUE(namesHost);
    EXPECT_TRUE(fileBytes("install.html").contains("Load unpacked"));
}
