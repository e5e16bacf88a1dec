#pragma once

#include <QString>

class IRemoteAccess;

// The dial window: dials an entry again and again until it connects or the attempts run out, and tells
// its host how it ended.
class IDialUpWindow
{
public:
    virtual ~IDialUpWindow() = default;
    virtual bool IsVisible() const = 0;
    virtual void StartDial(const QString &entry, IRemoteAccess &access, const QString &callbackNumber,
                           int pauseSeconds, int attempts) = 0;
    // Its Cancel button: dialling stops and the line is hung up.
    virtual void PressCancel() = 0;
    // Shows the texts of the language now in use.
    virtual void ApplyLanguage() = 0;
    // The window's mark: MinimisedTag while the main window is minimised, CloseOnShowTag when a dial
    // connected meanwhile and the window stayed open; 0 otherwise.
    virtual int Tag() const = 0;
    virtual void SetTag(int tag) = 0;

    static constexpr int MinimisedTag = 333;
    static constexpr int CloseOnShowTag = 666;
};

// What the dial window tells the dial-up area that made it: how its dialling ended.
class IDialUpHost
{
public:
    virtual ~IDialUpHost() = default;
    virtual void DialUpCancelled() = 0;
    virtual void DialUpConnected() = 0;
};
