// The native-messaging host that browsers start for the program's extension: it reads the extension's
// messages on standard input and hands each to the running instance over the hand-over channel.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <unistd.h>

#include "integration/browserhost/BrowserExtensionIds.h"
#include "integration/browserhost/InstanceDelivery.h"
#include "integration/browserhost/LinkMessages.h"
#include "integration/browserhost/NativeMessaging.h"

namespace {

// Chromium-family browsers name the calling extension's origin; Firefox passes the manifest's path and
// then the extension's id.
bool isOwnExtension(const QStringList &arguments)
{
    if (arguments.value(0) == ChromiumExtensionOrigin())
        return true;
    return arguments.size() >= 2 && arguments.at(1) == FirefoxExtensionId;
}

void answer(const QJsonObject &object)
{
    WriteNativeMessage(STDOUT_FILENO, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void answerError(const QString &error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(BrowserHostProgram), qPrintable(error));
    answer({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

// The error for an instance's reply to an Alt+clicked link, none when it took the link.
std::optional<QString> altClickRefusal(const std::optional<int> &reply)
{
    if (reply == AltClickTakenReply)
        return std::nullopt;
    if (reply == AltClickRefusedReply)
        return QStringLiteral("the program is set to leave Alt+clicked links to the browser");
    return QStringLiteral("the program did not answer in time");
}

void serve(const QJsonObject &message)
{
    QString error;
    const std::optional<TLinkHandOver> handOver = LinkHandOverFor(message, error);
    std::optional<int> reply;
    if (!handOver || !DeliverToInstance(handOver->Frame, reply, error))
        return answerError(error);
    if (handOver->Frame.ReplyWanted) {
        if (const std::optional<QString> refusal = altClickRefusal(reply))
            return answerError(*refusal);
    }
    QJsonObject ok{{QStringLiteral("ok"), true}};
    if (handOver->Dropped > 0)
        ok.insert(QStringLiteral("dropped"), handOver->Dropped);
    answer(ok);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!isOwnExtension(application.arguments().mid(1))) {
        answerError(QStringLiteral("the caller is not the program's extension"));
        return 1;
    }
    while (true) {
        QByteArray payload;
        QString problem;
        switch (ReadNativeMessage(STDIN_FILENO, payload, problem)) {
        case TNativeRead::End:
            return 0;
        case TNativeRead::Broken:
            answerError(problem);
            return 1;
        case TNativeRead::Message:
            break;
        }
        const QJsonDocument document = QJsonDocument::fromJson(payload);
        if (!document.isObject()) {
            answerError(QStringLiteral("a message is no JSON object"));
            return 1;
        }
        serve(document.object());
    }
}
