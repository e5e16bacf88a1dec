#pragma once

#include <QString>
#include <array>
#include <memory>

class IMainForm;
class TDownloadFileData;
class TFileInfoForm;
struct TAddRequest;

// An add-download window as the main window's slots hold it.
class IAddDownloadWindow
{
public:
    virtual ~IAddDownloadWindow() = default;

    // From the window's close until it is shown again.
    virtual bool IsClosed() const = 0;
    virtual bool IsShown() const = 0;
    // The address in the window's URL box, with the password the box does not show.
    virtual QString ShownURL() const = 0;
    // The option tags the window reads its address and options from when it gets no address.
    virtual void SetOptionsText(const QString &tags) = 0;
    virtual void SetWindowName(const QString &name) = 0;
    // Opens the window; the modal result (2 for Cancel), 0 for a modeless one.
    virtual int Execute(const TAddRequest &request) = 0;
    virtual void Focus() = 0;
    // Shows the texts of the language now in use.
    virtual void ApplyLanguage() = 0;
};

// The program's add-download window in a slot, working for mainForm.
std::unique_ptr<IAddDownloadWindow> NewFileInfoSlotWindow(IMainForm &mainForm);

// The main window's add-download windows: the one made at start-up, and twenty slots. A window stays in
// its slot after its close until a later opening frees it; one whose Execute still runs (a modal window
// under a newer one) is never freed.
class TAddWindows
{
public:
    static constexpr int SlotCount = 20;

    // The add-download window made at start-up, which also shows the properties of a download; null
    // while it does not exist. Its owner frees it after the main window.
    TFileInfoForm *StartUpWindow = nullptr;

    // Frees the closed hidden windows.
    void FreeClosed();
    // Frees every window, at the main window's end.
    void FreeAll();
    // Whether an open window, the start-up one included, shows exactly url.
    bool IsAdding(const QString &url) const;
    // The lowest empty slot; -1 when all are taken.
    int FreeSlot() const;
    IAddDownloadWindow *Window(int slot) const;
    void Put(int slot, std::unique_ptr<IAddDownloadWindow> window);
    // Runs the window of slot; the slot's window stays while it runs.
    int Execute(int slot, const TAddRequest &request);
    // Shows download's properties in the start-up window, as a plug-in asks; false without that window.
    bool ShowPluginProperties(TDownloadFileData *download);

private:
    struct TSlot
    {
        std::unique_ptr<IAddDownloadWindow> Window;
        bool Executing = false;
    };
    std::array<TSlot, SlotCount> entries;
};
