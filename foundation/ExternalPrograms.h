#pragma once

#include <QString>

// The program to run for name ("yt-dlp", "ffmpeg", "aria2c"): the path the user set in the setting
// "<name>Path" while it names an executable file, else the one found on the PATH; empty when neither.
QString FindExternalProgram(const QString &name);
