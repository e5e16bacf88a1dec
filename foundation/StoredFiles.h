#pragma once

#include <QString>

// Moves a stored file that the program could not read out of the way ("<name>.unreadable", numbered
// when that exists) so that a new file can take its place without destroying it. True when the file
// is gone from its place (also when there was none).
bool SetAsideUnrecognisedFile(const QString &fileName);
