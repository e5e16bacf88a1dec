/*
 * Holds the fixed quality choices for videos and recognises format hints and playlist addresses by
 * plain text comparison.
 */
#include "dialogs/VideoChoices.h"

#include <array>
#include <utility>

QStringList VideoQualityCaptions()
{
    return {QStringLiteral("8K"),   QStringLiteral("4K"),   QStringLiteral("1080p"),
            QStringLiteral("720p"), QStringLiteral("480p"), QStringLiteral("360p"),
            QStringLiteral("240p"), QStringLiteral("144p"), QStringLiteral("mp3")};
}

int FormatHintQuality(const QString &hint)
{
    static const std::array<std::pair<QLatin1String, int>, 10> hints{{
        {QLatin1String("mp3"), 5},
        {QLatin1String("144"), 7},
        {QLatin1String("180"), 6},
        {QLatin1String("240"), 4},
        {QLatin1String("360"), 3},
        {QLatin1String("480"), 2},
        {QLatin1String("720"), 1},
        {QLatin1String("1080"), 0},
        {QLatin1String("4096"), 10},
        {QLatin1String("7680"), 11},
    }};
    // Only the whole text counts: "720" gives 1, "720p" gives -1. The codes are not positions in
    // the caption list: "1080" gives 0, while 1080p stands at index 2.
    for (const auto &[text, code] : hints) {
        if (hint == text)
            return code;
    }
    return -1;
}

bool IsPlaylistURL(const QString &lowerURL)
{
    // Tested first, as "?list=wl" would also match below. The comparison is case-sensitive, so the
    // address must come in lower case.
    if (lowerURL.contains(QLatin1String("list=wl")))
        return false;
    return lowerURL.contains(QLatin1String("&list=")) || lowerURL.contains(QLatin1String("/playlist?"))
           || lowerURL.contains(QLatin1String("?list="));
}
