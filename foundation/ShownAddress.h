#pragma once

#include <QString>

// Every address in Text without its password, the user name kept: what the screen may show of a login.
QString URLWithoutPassword(const QString &Text);
