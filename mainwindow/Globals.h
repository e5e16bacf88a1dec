#pragma once

class IMainForm;
class TFileInfoForm;

// Process-wide objects of the windows, beside the application context.

// The main window; null before it is created and after it is gone.
extern IMainForm *MainForm;
// The add-download window made at start-up; null while it does not exist.
extern TFileInfoForm *FileInfoForm;
