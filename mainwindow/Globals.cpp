#include "mainwindow/Globals.h"

IMainForm *MainForm = nullptr;
TFileInfoForm *FileInfoForm = nullptr;
