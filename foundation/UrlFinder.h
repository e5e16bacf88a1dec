#pragma once

#include <QString>

// Scanners over outside text. Each call takes what it found out of the text, so calling again until the
// answer is empty visits every find once.

// The next URL of a plain text (http, https, ftp, or a quoted local ".torrent" path); empty when none
// is left. The text before the URL stays.
QString FindNextUrlInText(QString &text);

// The target of the next usable "<a" tag of an HTML text, "&amp;" decoded; empty when none is left, and
// also for a usable tag whose target is empty, which ends the scan.
QString FindNextLinkInHtml(QString &html);
