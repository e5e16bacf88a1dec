#pragma once

// The open member chooser of one remote ZIP archive, as the archive's state sees it.
class IZipContentsWindow
{
public:
    virtual ~IZipContentsWindow() = default;
    virtual void Close() = 0;
    // 1 when whoever closes the window also frees it.
    virtual int Tag() const = 0;
};
