/*
 * Keeps add-download windows in a fixed set of slots, each owning its window. A caller takes an
 * index from FreeSlot, hands the window over with Put and runs it with Execute, whose Executing
 * mark keeps FreeClosed from destroying a window that is still inside its own call.
 */
#include "mainwindow/AddWindows.h"

void TAddWindows::FreeClosed()
{
    for (TSlot &slot : entries) {
        if (slot.Window && !slot.Executing && slot.Window->IsClosed() && !slot.Window->IsShown())
            slot.Window.reset();
    }
}

bool TAddWindows::IsAdding(const QString &url) const
{
    for (const TSlot &slot : entries) {
        if (slot.Window && slot.Window->ShownURL() == url)
            return true;
    }
    return false;
}

int TAddWindows::FreeSlot() const
{
    for (int k = 0; k < SlotCount; ++k) {
        if (!entries[k].Window)
            return k;
    }
    // Every slot holds a window; -1 must not reach Put or Execute, which index without a check.
    return -1;
}

IAddDownloadWindow *TAddWindows::Window(int slot) const
{
    return entries[slot].Window.get();
}

void TAddWindows::Put(int slot, std::unique_ptr<IAddDownloadWindow> window)
{
    entries[slot].Window = std::move(window);
}

int TAddWindows::Execute(int slot, const TAddWindowArguments &arguments)
{
    TSlot &taken = entries[slot];
    taken.Executing = true;
    const int result = taken.Window->Execute(arguments);
    taken.Executing = false;
    return result;
}
