#pragma once

class IMainForm;

// Process-wide objects of the windows, beside the application context.

// The main window; null before it is created and after it is gone.
extern IMainForm *MainForm;
