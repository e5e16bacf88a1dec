#pragma once

#include <QtGlobal>

// A port of 127.0.0.1 that refuses every connection while the object lives: bound but never listening,
// so that no other test can start a server on it meanwhile (a port merely found free can be taken).
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    // 0 when no port could be bound.
    quint16 port() const { return number; }

private:
    int descriptor = -1;
    quint16 number = 0;
};
