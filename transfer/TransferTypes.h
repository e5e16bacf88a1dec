#pragma once

#include <QStringList>
#include <QtGlobal>

// Kinds of the lines of a download's log.
enum class TLogKind : quint8
{
    Sent = 0,
    Received = 1,
    Information = 2,
    Error = 3,
};

// A run that waits to try again after a failure: the retry to come (counted from 1) of at most MaxRetries,
// and the seconds until it.
struct TRetryWait
{
    qint32 Retry = 0;
    qint32 MaxRetries = 0;
    qint32 Seconds = 0;
    bool operator==(const TRetryWait &) const = default;
};

// Why a download failed or waits to try again, as its row and progress window say it: a text of the language's
// download messages with its values, put together only when shown, so that it follows the language in use.
// The log keeps its own words.
struct TShownReason
{
    qint32 TextID = 0;
    QStringList Values; // numbers, codes, names and paths: nothing to translate
    bool operator==(const TShownReason &) const = default;
};

// Whether the server lets a download resume.
enum TResumeMode : quint8
{
    ResumeUndetermined = 0,
    ResumeNotSupported = 1,
    ResumeSupported = 2
};
