#pragma once

#include <QtGlobal>

// Kinds of the lines of a download's log.
enum class TLogKind : quint8
{
    Sent = 0,
    Received = 1,
    Information = 2,
    Error = 3,
};

// Whether the server lets a download resume.
enum TResumeMode : quint8
{
    ResumeUndetermined = 0,
    ResumeNotSupported = 1,
    ResumeSupported = 2
};
