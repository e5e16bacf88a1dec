#pragma once

#include <Qt>

// The data the explorer's tree nodes and list items carry beside their texts.
enum TExplorerItemRole : int
{
    NodeRole = Qt::UserRole + 1, // the TFileFolder shown
    ImageRole,                   // the index of the shown image in its image list
    ColumnNumberRole,            // on the list's header: the column number 0 to 4 at that position
    LogNumberRole,               // a log row's line number
    LogTimeRole,                 // the time its line shows
    LogKindRole,                 // the line's kind
    LogContinuationRole          // a further row of a line's text
};
