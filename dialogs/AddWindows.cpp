/*
 * Keeps the add-download windows the main window has open and finds the one that shows a given
 * address. A private adapter wraps the real form so that the slots see it through two small
 * interfaces: one to run and query it, one to add mirrors. An opening picks an empty slot, puts a
 * window there and runs it by slot number. The slot is marked as executing for as long as that
 * call lasts, and the clean-up of closed windows respects the mark.
 */
#include "dialogs/AddWindows.h"

#include <QComboBox>

#include "dialogs/FileInfoF.h"
#include "dialogs/AddWindowMirrors.h"
#include "widgets/GuardedStep.h"

namespace {

// Owns the form and passes calls straight on to it. It carries both interfaces, so a slot typed as
// the first can be asked for the second with dynamic_cast.
class TFileInfoSlotWindow final : public IAddDownloadWindow, public IMirrorListWindow
{
public:
    explicit TFileInfoSlotWindow(IMainForm &mainForm) : form(std::make_unique<TFileInfoForm>(mainForm)) {}
    bool IsClosed() const override { return form->Closed; }
    bool IsShown() const override { return form->isVisible(); }
    QString ShownURL() const override { return form->mainURL(); }
    void SetOptionsText(const QString &tags) override { form->OptionsText = tags; }
    void SetWindowName(const QString &name) override { form->setObjectName(name); }
    int Execute(const TAddRequest &request) override { return form->Execute(request); }
    void Focus() override
    {
        form->activateWindow();
        form->setFocus();
    }
    void ApplyLanguage() override { form->ApplyLanguage(); }
    int AddMirrorURLs(const QString &text) override { return form->AddMirrorURLs(text); }

private:
    std::unique_ptr<TFileInfoForm> form;
};

} // namespace

std::unique_ptr<IAddDownloadWindow> NewFileInfoSlotWindow(IMainForm &mainForm)
{
    return std::make_unique<TFileInfoSlotWindow>(mainForm);
}

std::function<int(const QString &mirrors)> FindAddWindowForUrl(const TAddWindows &windows, const QString &url)
{
    // Assigned in one step just before a return, so the result is either a usable function or
    // empty. It captures a raw pointer and keeps no window alive.
    std::function<int(const QString &)> found;
    guardedStep("Add windows", "find the window of an address", [&] {
        if (TFileInfoForm *startUp = windows.StartUpWindow;
            startUp && startUp->isVisible() && startUp->mainURL() == url) {
            found = [startUp](const QString &mirrors) { return startUp->AddMirrorURLs(mirrors); };
            return;
        }
        for (int slot = 0; slot < TAddWindows::SlotCount; ++slot) {
            IAddDownloadWindow *window = windows.Window(slot);
            // The cast gives null for an empty slot and for a window without a mirror list. The
            // test of list below therefore also covers a null window.
            auto *list = dynamic_cast<IMirrorListWindow *>(window);
            if (list && window->IsShown() && window->ShownURL() == url) {
                found = [list](const QString &mirrors) { return list->AddMirrorURLs(mirrors); };
                return;
            }
        }
    });
    return found;
}

void TAddWindows::FreeClosed()
{
    for (TSlot &slot : entries) {
        // All three tests are needed: resetting a window whose Execute is still on the stack would
        // destroy it under its own call.
        if (slot.Window && !slot.Executing && slot.Window->IsClosed() && !slot.Window->IsShown())
            slot.Window.reset();
    }
}

void TAddWindows::FreeAll()
{
    for (TSlot &slot : entries)
        slot.Window.reset();
}

bool TAddWindows::IsAdding(const QString &url) const
{
    if (StartUpWindow && StartUpWindow->isVisible() && StartUpWindow->mainURL() == url)
        return true;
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

bool TAddWindows::ShowPluginProperties(TDownloadFileData *download)
{
    if (!StartUpWindow)
        return false;
    TAddRequest request;
    request.DownloadData = download;
    request.LastOfBatch = true;
    request.UsePostData = true;
    StartUpWindow->Execute(request);
    return true;
}

int TAddWindows::Execute(int slot, const TAddRequest &request)
{
    TSlot &taken = entries[slot];
    // Set before the call because a modal Execute runs an event loop, in which another opening may
    // call FreeClosed.
    taken.Executing = true;
    const int result = taken.Window->Execute(request);
    taken.Executing = false;
    return result;
}
