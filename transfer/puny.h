#pragma once

#include <QString>

// The ASCII form of a host name for DNS and servers: every label holding characters outside ASCII
// becomes "xn--" and its Punycode; other labels stay as typed. No case folding or normalisation.
QString HostToPunycode(const QString &Host);

// The Punycode encoder (RFC 3492) over UTF-16 code units.
class TPunyClass
{
public:
    // The Punycode form of one label without the "xn--" prefix; the label itself on error.
    static QString Encode(const QString &Label);
};
