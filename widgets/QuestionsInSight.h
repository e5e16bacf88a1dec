#pragma once

class QObject;
class QWidget;

// Marks window as a question though it blocks no other window: it answers by itself once its count runs out.
void MarkAsQuestion(QWidget &window);
// Whether window asks the user: it blocks the program's other windows until answered, or it was marked so.
bool IsQuestion(const QWidget &window);
// Whether the user can answer window now: it shows whole and no later modal window blocks it. Only then does a
// question count down or take keys.
bool Answerable(QWidget &window);

// Keeps the program's questions in sight, whatever the window manager stacks above what: from now on, for as long
// as owner lives, a question opens where no other question and no window kept on top lies over it, and a window
// kept on top opens where it lies over no question, wherever the screen has room for them; a question that opens
// where no modal window blocks it takes the keyboard, and while a modal question waits, the keyboard stays with it;
// a question the user cannot answer ignores the keys.
void KeepQuestionsInSight(QObject &owner);
