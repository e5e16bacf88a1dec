/*
 * Defines the process-wide main window pointer, null until it is set.
 */
#include "mainwindow/Globals.h"

IMainForm *MainForm = nullptr;
