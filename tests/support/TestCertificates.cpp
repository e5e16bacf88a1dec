/*
 * Builds a small certificate authority and the certificates for TLS tests by running the openssl
 * tool in a temporary folder, then loads them into Qt's TLS types. The first call of instance()
 * does all the work and blocks until it is done; later calls return the same object. The steps
 * depend on each other: the authority and the shared key come first, then a request and a
 * signature for each row of the table. The first step that fails leaves its reason in failureText,
 * and the constructor clears the folder's path.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

namespace {

// One certificate for make() to produce: name gives the file names, "other" becoming other.csr and
// other.crt, and alternativeNames is written as openssl's subjectAltName expects it.
struct SignedCertificate
{
    const char *name;
    const char *commonName;
    const char *alternativeNames;
    bool expired;
};

const SignedCertificate signedCertificates[] = {
    {"localhost", "localhost", "DNS:localhost,IP:127.0.0.1", false},
    {"other", "other.test", "DNS:other.test", false},
    {"wronghost", "wrong-host.test", "DNS:wrong-host.test", false},
    {"expired", "localhost", "DNS:localhost,IP:127.0.0.1", true},
    {"client", "Tarvelo test client", "DNS:client.test", false},
};

} // namespace

const TestCertificates &TestCertificates::instance()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // Static, so that the files outlast this constructor and go when the process ends.
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        failureText = QStringLiteral("no temporary folder for the test certificates");
        return;
    }
    // Servers that drop their privileges read the certificates too.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup);
    certificateFolder = dir.path();
    if (!make())
        certificateFolder.clear();
}

bool TestCertificates::make()
{
    const QString ecKey = QStringLiteral("ec_paramgen_curve:prime256v1");
    QFile::copy(QStringLiteral(TARVELO_PEERS_DIR "/testca.cnf"),
                certificateFolder + QStringLiteral("/testca.cnf"));
    // The authority's "ca" command keeps a database of what it signed and the next serial number
    // in files that must exist beforehand: the first starts empty, the second with a hexadecimal
    // number.
    QFile index(certificateFolder + QStringLiteral("/index.txt"));
    QFile serial(certificateFolder + QStringLiteral("/serial"));
    if (!index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) ||
        serial.write("1000\n") < 0) {
        failureText = QStringLiteral("cannot write the authority's files");
        return false;
    }
    // Closing writes out the buffered serial number before openssl, a separate process, reads it.
    index.close();
    serial.close();
    // "-nodes" leaves the authority's key without a passphrase, so that no later signing stops to
    // ask for one.
    if (!run({"req", "-x509", "-newkey", "ec", "-pkeyopt", ecKey, "-nodes", "-keyout", "ca.key", "-out",
              "ca.crt", "-days", "3650", "-subj", "/CN=Tarvelo Test Authority", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !run({"genpkey", "-algorithm", "EC", "-pkeyopt", ecKey, "-out", "leaf.key"}))
        return false;
    // Each certificate takes two runs: a signing request made with the shared key, then the
    // authority's signature on it. "-batch" keeps the second from asking for confirmation.
    for (const SignedCertificate &certificate : signedCertificates) {
        const QString name = QString::fromLatin1(certificate.name);
        QStringList sign = {"ca",  "-batch",      "-notext", "-config",    "testca.cnf",
                            "-in", name + ".csr", "-out",    name + ".crt"};
        // A validity in the past cannot be asked of "x509 -days"; the authority takes explicit dates.
        sign += certificate.expired
                    ? QStringList{"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"}
                    : QStringList{"-days", "3650"};
        if (!run({"req", "-new", "-key", "leaf.key", "-subj", QStringLiteral("/CN=") + certificate.commonName,
                  "-addext", QStringLiteral("subjectAltName=") + certificate.alternativeNames, "-out",
                  name + ".csr"}) ||
            !run(sign))
            return false;
    }
    // Signed with its own key instead of the authority's, so a client that trusts only ca.crt
    // refuses it although the names fit.
    return run({"req", "-x509", "-key", "leaf.key", "-out", "selfsigned.crt", "-days", "3650", "-subj",
                "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

bool TestCertificates::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(certificateFolder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A tool that cannot start, takes longer than 30 seconds, crashes or returns an error code
    // counts as a failure. The text then joins Qt's reason, for the first two cases, with
    // openssl's output, which includes its error stream because the channels are merged.
    if (openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
        openssl.exitCode() == 0)
        return true;
    failureText = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(" failed: ") +
                  openssl.errorString() + u'\n' + QString::fromLocal8Bit(openssl.readAll());
    return false;
}

QList<QSslCertificate> TestCertificates::authority() const
{
    return QSslCertificate::fromPath(certificateFolder + QStringLiteral("/ca.crt"));
}

QSslConfiguration TestCertificates::serverConfiguration(const QString &certificate) const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // value(0) gives a null certificate when the file yields none, where indexing would go out of
    // range.
    configuration.setLocalCertificate(QSslCertificate::fromPath(certificateFolder + u'/' + certificate).value(0));
    QFile keyFile(certificateFolder + QStringLiteral("/leaf.key"));
    keyFile.open(QIODevice::ReadOnly);
    // The algorithm has to match the key that make() generates; another key type there needs a
    // change here too.
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    return configuration;
}

ErrorRecordingSslSocket::ErrorRecordingSslSocket()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(TestCertificates::instance().authority());
    setSslConfiguration(configuration);
    // The errors are recorded first; ignoreSslErrors() has to be called while this signal is being
    // handled, or the handshake ends. Errors of later handshakes on the same socket are added to
    // the list.
    connect(this, &QSslSocket::sslErrors, [this](const QList<QSslError> &found) {
        for (const QSslError &error : found)
            errors += error.error();
        ignoreSslErrors();
    });
}
