#pragma once

class TMainForm;
struct TDesktopEntry;

// The actions of the program's launcher entry: the first download categories and web pages of the tree
// and the two adding tasks, each a command line that a second start hands to the running program.
class TDesktopActions final
{
public:
    explicit TDesktopActions(TMainForm &form);

    // Writes the program's launcher entry with its actions; a portable copy writes nothing outside its
    // folder.
    void BuildJumpList();

private:
    // The first children of parentID, at most maxCount, as actions that show them.
    void appendNodeActions(TDesktopEntry &entry, int parentID, int maxCount) const;

    TMainForm &form;
};
