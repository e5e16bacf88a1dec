#pragma once

#include <QWidgetList>

// Whether window asks to be kept above the windows that are not.
bool KeptOnTop(const QWidget &window);
// The program's windows kept above the others that show beside window; a minimised one shows nowhere.
QWidgetList WindowsKeptOnTopBeside(const QWidget &window);

// Whether the user cannot see window whole: the window manager shows it nowhere (minimised with its owner,
// say), or another window of the program that it stacks above window shows and overlaps it. A covered window
// that is kept on top itself is raised, and comes in sight once the window manager stacks it above. Where no
// window manager reports its stacking, window is out of sight when minimised, the windows kept on top beside
// it are taken to be above it, and window, raised over them, to be so at once.
bool OutOfSight(QWidget &window);
