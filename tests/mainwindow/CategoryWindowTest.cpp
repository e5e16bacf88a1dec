// The tree's category commands through the real category window and the real message boxes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/EditNodeF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"

namespace {

// Acts in the modal window on top as the user would: each step runs once on the category window; a
// message box is recorded and answered with its default button.
class ModalUser
{
public:
    ModalUser()
    {
        // The timer also fires inside the event loop of a modal window, which is what lets act()
        // work while a command is still waiting for its window to close.
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    // Taken from the front, one for each turn. A refused OK leaves the same window open for the
    // next step.
    QList<std::function<void(TEditNodeForm &)>> Steps;
    QStringList Boxes;

private:
    void act()
    {
        // With no modal window, or one of another type, the tick does nothing.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            Boxes.append(box->InfoLabel->text());
            box->DefaultButton->click();
        } else if (auto *window = qobject_cast<TEditNodeForm *>(modal); window && !stepRunning && !Steps.isEmpty()) {
            // A step may open a box, whose loop must see this timer fire again: it runs outside the tick.
            stepRunning = true;
            // The window is the context object, so the step is dropped if the window is destroyed
            // before it runs.
            QTimer::singleShot(0, window, [this, window, step = Steps.takeFirst()] {
                step(*window);
                stepRunning = false;
            });
        }
    }

    QTimer timer;
    // Set from the moment a step is taken until it returns. Ticks in between can still answer a
    // box but start no second step.
    bool stepRunning = false;
};

class CategoryWindow : public ::testing::Test
{
protected:
    CategoryWindow() : form(created.form()), tree(*form.CategoryView), categories(*form.Categories())
    {
        form.show();
        tree.RebuildCategoryTree(TReservedNodeID::CategoriesRoot);
    }

    CreatedForm created;
    TMainForm &form;
    TCategoryTreeView &tree;
    TMyNodeList &categories;
    // Declared last, so its timer is destroyed before the form it acts on.
    ModalUser user;
};

} // namespace

TEST_F(CategoryWindow, TheAddCommandSavesWhatTheWindowTakesAndRefusesASiblingsName)
{
    const QString folder = created.folders.root() + QStringLiteral("books");
    // Both steps run within the single trigger below. The first tries a name already used beside
    // the new category and gets a message box; the second finds the window still open and
    // completes it.
    user.Steps = {[](TEditNodeForm &window) {
                      window.NameEdit->setText(QStringLiteral("Music"));
                      window.OkSpeedButton->click();
                  },
                  [folder](TEditNodeForm &window) {
                      EXPECT_TRUE(window.isVisible()) << "a refused name keeps the window open";
                      window.NameEdit->setText(QStringLiteral("Books"));
                      window.SaveToComboBox->setEditText(folder);
                      window.ExtListEdit->setText(QStringLiteral("EPUB"));
                      window.OkSpeedButton->click();
                  }};
    tree.AddNodeAction->trigger();

    // Exactly one box shows that the second set of values was accepted without a question.
    ASSERT_EQ(user.Boxes.size(), 1);
    EXPECT_EQ(user.Boxes.front(), form.LanguageText(TLanguageSection::UserMessages, 14130));
    const qint32 added = tree.ShowingCategoryID();
    ASSERT_GE(added, TReservedNodeID::FirstUserCategory);
    TMyNodeList reloaded(categories.FileName, created.programDir, QString());
    const TMyNode *saved = reloaded.FindNode(added);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Name, QStringLiteral("Books"));
    // The folder was typed without a closing slash and is stored with one: "books" becomes
    // "books/".
    EXPECT_EQ(saved->SaveTo, folder + u'/');
    EXPECT_EQ(saved->ExtList, QStringLiteral("EPUB"));

    user.Steps = {[](TEditNodeForm &window) {
        // The window must open with the stored name before the step replaces it.
        EXPECT_EQ(window.NameEdit->text(), QStringLiteral("Books"));
        window.NameEdit->setText(QStringLiteral("Novels"));
        window.OkSpeedButton->click();
    }};
    tree.EditNodeAction->trigger();
    TMyNodeList edited(categories.FileName, created.programDir, QString());
    // Found under the same ID, so an edit changes the category in place.
    EXPECT_EQ(edited.FindNode(added)->Name, QStringLiteral("Novels"));
}
