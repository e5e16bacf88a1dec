#pragma once

#include <QWidgetList>

// The frame the window manager put window in, as the program can tell: the window grown by the largest frame that
// its shown windows are known to have (the program hears of a frame in steps, and may keep what it heard midway),
// wherever the frame may go while the window manager has not shown the window yet.
QRect FrameAround(const QWidget &window);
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
