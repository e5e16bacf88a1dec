#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class IMainForm;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The web-search window: a query and a category for the portal's search, and the ten newest queries of
// the main window's search history as links. The main window keeps one for the program's life.
class TNewSearchForm final : public QDialog
{
    Q_OBJECT

public:
    // history is the main window's own search history, which the window reads, trims and saves.
    TNewSearchForm(IMainForm &mainForm, QStringList &history, QWidget *parent = nullptr);

    // category: 0 to 6 selects it, emptying the query when it was another; -1 keeps both. Modal.
    int Execute(int category);
    void ApplyLanguage();
    // The links of the history's ten newest entries.
    void ShowHistory();

    QLineEdit *SSComboBox = nullptr;
    QComboBox *CategoryComboBox = nullptr;
    QPushButton *SSSpeedButton = nullptr;
    QGroupBox *HistoryGroupBox = nullptr;
    QList<QLabel *> HistoryLabels;      // Label1 to Label10
    QList<QToolButton *> RemoveButtons; // SpeedButton1 to SpeedButton10
    QLabel *QKTopImage = nullptr;
    QStringList CategoryNames;
    QStringList &History;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void buildForm();
    void search();
    void historyLabelClick(int position);
    void removeButtonClick(int position);
    void showLogo();

    IMainForm &mainForm;
};
