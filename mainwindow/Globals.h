#pragma once

#include <QLockFile>
#include <memory>

class IMainForm;
class THandOverServer;
class TFileInfoForm;

// Process-wide objects of the windows, beside the application context.

// The main window; null before it is created and after it is gone.
extern IMainForm *MainForm;
// The add-download window made at start-up; null while it does not exist.
extern TFileInfoForm *FileInfoForm;
// Held by the running instance; its lock file marks that an instance runs.
extern std::unique_ptr<QLockFile> InstanceMutex;
// The running instance's end of the hand-over channel; null in any other process.
extern std::unique_ptr<THandOverServer> HandOverServer;
// Whether hand-over values are read and written in the user's settings file even in portable mode.
extern bool HandOverInRegistry;
