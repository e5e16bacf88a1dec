#pragma once

#include <QString>

// The comment that marks a hidden download as the portal's news list rather than the update check's reply.
inline const QString NewsFileComment = QStringLiteral("XML file with last news");
