#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "platform/ExtensionValues.h"
#include "platform/HandOverFrame.h"

// What the extension sends becomes a hand-over frame of the origin "extension". One link,
// {"url", "referer", "cookies", "description", "userAgent", "postData", "pageUrl", "selection"}, becomes
// "QKAddUrlMessage" with option tags, and with "clickedWith": "alt" as an Alt+clicked link that wants the
// instance's reply; several, {"urls": [{"url", "description"}...], "referer"}, become
// "QKAddUrlsMessage" with the checked list. Each carries the page the message came from.
struct TLinkHandOver
{
    THandOverFrame Frame;
    int Dropped = 0; // links of a list left out because they failed a check
};

// The hand-over of message; none with error set (never quoting a value) when it is refused.
std::optional<TLinkHandOver> LinkHandOverFor(const QJsonObject &message, QString &error);

// The most links one list may hold.
constexpr int MaxListedLinks = 10000;
