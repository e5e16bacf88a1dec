#pragma once

// Where a password could be left behind: every text the program's windows show and every file it keeps
// under its data and temp folders.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>
#include <functional>

#include "foundation/AppContext.h"

// Every text a widget shows or can show: titles, tips, labels, captions, edits (not masked ones),
// combo entries, items of every list and tree, tabs and the widget's actions (its menus).
inline QStringList widgetTexts(const QWidget &widget)
{
    QStringList texts{widget.windowTitle(), widget.toolTip(), widget.statusTip(), widget.whatsThis()};
    for (const QAction *action : widget.actions())
        texts << action->text() << action->toolTip() << action->statusTip();
    if (auto *label = qobject_cast<const QLabel *>(&widget))
        texts << label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(&widget))
        texts << button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(&widget); edit && edit->echoMode() == QLineEdit::Normal)
        texts << edit->text() << edit->placeholderText();
    if (auto *edit = qobject_cast<const QTextEdit *>(&widget))
        texts << edit->toPlainText();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(&widget))
        texts << edit->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(&widget)) {
        texts << combo->currentText();
        for (int entry = 0; entry < combo->count(); ++entry)
            texts << combo->itemText(entry);
    }
    if (auto *tabs = qobject_cast<const QTabBar *>(&widget))
        for (int tab = 0; tab < tabs->count(); ++tab)
            texts << tabs->tabText(tab) << tabs->tabToolTip(tab);
    if (auto *view = qobject_cast<const QAbstractItemView *>(&widget); view && view->model()) {
        const QAbstractItemModel &model = *view->model();
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model.rowCount(parent); ++row)
                for (int column = 0; column < model.columnCount(parent); ++column) {
                    const QModelIndex index = model.index(row, column, parent);
                    texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
                    if (column == 0)
                        walk(index);
                }
        };
        walk({});
    }
    return texts;
}

// "object name: text" for each text of a visible window that holds mark.
inline QStringList shownTextsHolding(const QString &mark)
{
    QStringList found;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QList<const QWidget *> widgets{window};
        for (const QWidget *child : window->findChildren<QWidget *>())
            widgets.append(child);
        for (const QWidget *widget : widgets)
            for (const QString &text : widgetTexts(*widget))
                if (text.contains(mark))
                    found.append(widget->objectName() + QStringLiteral(": ") + text);
    }
    return found;
}

// The files under the data and temp folders (the hand-over list's folder too) that hold any of marks,
// outside the download lists and the history, which keep a download's login as the program reads it back.
inline QStringList keptFilesHolding(const QList<QByteArray> &marks)
{
    QStringList holding;
    for (const QString &folder : {AppContext().DataDir, AppContext().TempDir, AppContext().ProtectedTempDir}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            const QString name = file.fileName();
            if (name.endsWith(QStringLiteral("/history.xml")) || name.contains(QStringLiteral("/lists/")) ||
                !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (std::any_of(marks.cbegin(), marks.cend(),
                            [&](const QByteArray &mark) { return bytes.contains(mark); }))
                holding.append(name);
        }
    }
    holding.removeDuplicates();
    return holding;
}
