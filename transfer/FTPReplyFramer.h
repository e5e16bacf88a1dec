#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>

// Gathers what an FTP control connection reads into complete replies and hands each over once, in order.
// A line ends with CR LF or LF; a reply goes out with CR LF between its lines and none after the last.
// "NNN-" opens a multi-line reply that only a line starting "NNN " ends; any other line is a reply of its
// own. Once an HTTP proxy's answer to a tunnel request is expected, everything up to the first empty line
// is one unit.
class TFTPReplyFramer
{
public:
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;

    // Takes one complete reply; false when the connection it came on is gone, so that the replies still
    // gathered from the same read are dropped instead of driving the next connection.
    using TDeliver = std::function<bool(const QByteArray &reply)>;

    explicit TFTPReplyFramer(TDeliver deliver) : deliver(std::move(deliver)) {}

    // False when a reply grew past MaxReplyBytes; everything gathered is dropped then.
    bool Feed(QByteArrayView bytes);
    // The next unit is an HTTP answer that ends at an empty line.
    void ExpectTunnelAnswer() { tunnelAnswer = true; }
    // Forgets everything of the connection so far.
    void Clear();

private:
    bool takeLine(const QByteArray &line);
    bool takeTunnelLine(const QByteArray &line);

    TDeliver deliver;
    QByteArray pending;  // read after the last complete line
    QByteArray gathered; // complete lines of the unit in progress, each ended by CR LF
    QByteArray openCode; // the code of the multi-line reply in progress
    bool tunnelAnswer = false;
};
