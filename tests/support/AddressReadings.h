#pragma once

#include <QString>
#include <vector>

// Addresses whose login, host and port every reader of an address must find alike: an address's
// authority ends at the first "/", "?" or "#", and its login at the last "@" before that, so an "@" in the
// query, the fragment or the path names no host and starts no login.
struct AddressReading
{
    QString url;
    QString user;
    QString password; // decoded
    QString host;
    int port;
};

inline const std::vector<AddressReading> &addressReadings()
{
    static const std::vector<AddressReading> readings{
        {"http://site.example/a", "", "", "site.example", 80},
        {"http://ann:pw@site.example?next=x@other.example", "ann", "pw", "site.example", 80},
        {"http://site.example:8080?u=a@b", "", "", "site.example", 8080},
        {"http://site.example?next=x@other.example", "", "", "site.example", 80},
        {"http://site.example#a@b.example", "", "", "site.example", 80},
        {"https://a@b:p@w@site.example:444/x@y?q=@z#@f", "a@b", "p@w", "site.example", 444},
        {"ftp://ann@site.example", "ann", "", "site.example", 21},
        {"ftp://ann:s3cret@site.example:2121#@other.example", "ann", "s3cret", "site.example", 2121},
        {"http://ann:open s3cret@site.example:81", "ann", "open s3cret", "site.example", 81},
        {"http://ann:open%20s3%3Fcret@[::1]:8080/f?g=@h", "ann", "open s3?cret", "[::1]", 8080},
        {"http://[::1]?x@y", "", "", "[::1]", 80},
        {"http://site.example/p?to=http://bob:x@other.example/", "", "", "site.example", 80},
    };
    return readings;
}
