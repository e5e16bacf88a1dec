#include "mainwindow/Globals.h"

#include "platform/HandOverServer.h"

IMainForm *MainForm = nullptr;
TFileInfoForm *FileInfoForm = nullptr;
std::unique_ptr<QLockFile> InstanceMutex;
std::unique_ptr<THandOverServer> HandOverServer;
bool HandOverInRegistry = true;
