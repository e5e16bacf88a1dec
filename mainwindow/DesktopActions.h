#pragma once

class TMainForm;
struct TDesktopEntry;

// The actions of the program's launcher entry: the first download categories and web pages of the tree,
// the two adding tasks, the temporary stop and the next speed mode, each a command line that a second
// start hands to the running program.
class TDesktopActions final
{
public:
    explicit TDesktopActions(TMainForm &form);

    // Writes the program's launcher entry with its actions; a portable copy writes nothing outside its
    // folder.
    void BuildJumpList();

    // The two commands the launcher offers beside the adding tasks, as the running program serves them.
    void TemporaryStopCommand();
    void NextSpeedModeCommand();

private:
    // The first children of parentID, at most maxCount, as actions that show them, each named by the text
    // nameId with the node's name: a category and a web page of one name stay apart.
    void appendNodeActions(TDesktopEntry &entry, int parentID, int maxCount, int nameId) const;

    TMainForm &form;
};
