#include <QString>

#include "foundation/URL.h"

namespace {

constexpr qsizetype longestURL = 2083;

bool takesAuthority(const TURL &url)
{
    return url.Protocol == u"ftp" || url.Protocol == u"http" || url.Protocol == u"https";
}

// The parser's host is what the one authority rule spans past the login, up to the port.
void checkHostWithinAuthority(const TURL &url)
{
    const TURLAuthority authority = URLAuthority(url.URL);
    if (authority.Start < 0)
        __builtin_trap();
    const qsizetype hostStart = authority.LoginEnd >= 0 ? authority.LoginEnd + 1 : authority.Start;
    const QStringView span = QStringView(url.URL).sliced(hostStart, authority.End - hostStart);
    if (span != url.Host && !span.startsWith(url.Host + u':'))
        __builtin_trap();
    if (url.HasUserInfo != (authority.LoginEnd >= 0))
        __builtin_trap();
}

void checkSameServer(const TURL &url, const TURL &other)
{
    if (!other.Valid || other.Host != url.Host || other.Port != url.Port)
        __builtin_trap();
}

// Rewriting or dropping the login leaves the server the address names as it was.
void checkLoginRewrites(const QString &text, const TURL &url)
{
    checkSameServer(url, TURL(URLWithoutUserInfo(text)));
    const TURL shown(URLWithoutPassword(text));
    checkSameServer(url, shown);
    if (shown.User != url.User)
        __builtin_trap();
    const TURL encoded(URLWithLoginEncoded(text));
    // Escaping the login may make the address longer than any taken.
    if (encoded.URL.size() > longestURL)
        return;
    checkSameServer(url, encoded);
    if (encoded.User != url.User || encoded.Password != url.Password)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TURL url(text);
    if (takesAuthority(url))
        checkHostWithinAuthority(url);
    if (url.Valid && takesAuthority(url))
        checkLoginRewrites(text, url);
    (void)URLDecode(text);
    (void)URLAsShown(text);
    (void)URLToSubfolderPath(text, true);
    return 0;
}
