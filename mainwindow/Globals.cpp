#include "mainwindow/Globals.h"

IMainForm *MainForm = nullptr;
TFileInfoForm *FileInfoForm = nullptr;
std::unique_ptr<QLockFile> InstanceMutex;
bool HandOverInRegistry = true;
