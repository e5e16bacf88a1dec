#pragma once

#include "platform/gui/InputIdleTime.h"

// The pointer's place and the idle time as the test sets them, installed for the fake's lifetime.
class FakeInputIdleTime final : public IInputIdleTime
{
public:
    FakeInputIdleTime() { SetInputIdleTime(this); }
    ~FakeInputIdleTime() override { SetInputIdleTime(nullptr); }
    FakeInputIdleTime(const FakeInputIdleTime &) = delete;
    FakeInputIdleTime &operator=(const FakeInputIdleTime &) = delete;

    QPoint CursorPosition() const override { return Cursor; }
    TInputIdle IdleTime() const override { return Idle; }

    QPoint Cursor{100, 200};
    TInputIdle Idle;
};
