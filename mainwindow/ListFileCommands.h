#pragma once

#include <QObject>

class QAction;
class QString;
class TMainForm;

// The download list file commands: a new list, another list, and the running list saved elsewhere. The
// running list stays when the user cancels or picks no list.
class TListFileCommands final : public QObject
{
public:
    explicit TListFileCommands(TMainForm &form);

    QAction *NewDListAction = nullptr;
    QAction *SaveListAsAction = nullptr;
    QAction *LoadListAction = nullptr;
    void NewDListActionExecute();
    void SaveListAsActionExecute();
    void LoadListActionExecute();
    // Makes the list file at path the running list when it reads as a list of downloads; otherwise the
    // running list stays and neither file is touched, and the answer is false.
    bool SwitchToListFile(const QString &path);

private:
    // The list file dialogs start in the folder of the running list, else in the program folder.
    QString listFolder() const;
    // Asks whether the running list may give way to another (questionId names it with "%1").
    bool askListSwitch(int questionId);
    // Frees the running list (which saves it) and opens path in a new one. A new list that cannot be
    // written at path is told, and the list given up is opened again.
    void switchToList(const QString &path, bool saveNewFirst);
    // Tells that the list could not be written at path, and why.
    void tellListNotSaved(const QString &path, const QString &reason);

    TMainForm &form;
};
