/*
 * Builds the explorer window for a test, with options, texts and a main window that are all the
 * test's own, and lets the test play the server. go() enters an address, and the host made for it
 * gets a FakeListingJob from the factory handed to the form. That job marks the folder as being
 * listed and notes its path in started, but delivers no entries. The test then calls listed() to
 * merge entries into the folder and report it to its host. Hosts of one form share started, so it
 * gives the order of calls across them.
 */
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include "ExplorerFakes.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Regk4z.h"
#include "siteexplorer/ExplorerRoles.h"
#include "siteexplorer/SiteExplorerF.h"

// The site explorer's window over host engines whose listing jobs only record, with the main window,
// options and texts of a test.
class ExplorerForm : public ::testing::Test
{
protected:
    ExplorerForm()
    {
        // Options and texts are put in place before makeForm(), so that a form reading them while
        // it is built finds them.
        mainForm.ProgrammOptions = &options;
        options.FTPExplorerColumnVisible = {true, true, true, true, true};
        options.FTPExplorerColumnWidth = {100, 50, 80, 100, 185};
        const QList<std::pair<TLanguageSection, QPair<int, QString>>> texts = {
            {TLanguageSection::OtherForms, {31900, "Explorer"}},
            {TLanguageSection::OtherForms, {31927, "Not an address: %1"}},
            {TLanguageSection::OtherForms, {31928, "HTTP proxy"}},
            {TLanguageSection::OtherForms, {31961, "Type"}},
            {TLanguageSection::OtherForms, {31962, "Date"}},
            {TLanguageSection::OtherForms, {31970, "%1 selected, %2 bytes"}},
            {TLanguageSection::OtherForms, {31971, "%1 folders"}},
            {TLanguageSection::OtherForms, {31972, "%1 files"}},
            {TLanguageSection::OtherForms, {31973, "%1 files shown"}},
            {TLanguageSection::OtherForms, {31974, "%1 bytes"}},
            {TLanguageSection::OtherForms, {31925, "Forget %1?"}},
            {TLanguageSection::OtherForms, {31953, "Your login"}},
            {TLanguageSection::GeneralMessages, {13052, "Warning"}},
            {TLanguageSection::GeneralMessages, {13054, "Question"}},
            {TLanguageSection::MainForm, {12011, "Name"}},
            {TLanguageSection::MainForm, {12013, "Size"}},
            {TLanguageSection::MainForm, {12019, "URL"}},
        };
        for (const auto &[section, text] : texts)
            mainForm.LanguageTexts.insert({section, text.first}, text.second);
        form = makeForm();
    }

    std::unique_ptr<TSiteExplorerForm> makeForm()
    {
        // The job gets host.Form as its window, so lines added to its log travel on to the form.
        return std::make_unique<TSiteExplorerForm>(
            mainForm, [this](TMainHost &host, TFileFolder *) { return std::make_unique<FakeListingJob>(started, host.Form); });
    }
    void go(const QString &text)
    {
        form->URLComboBox->setCurrentText(text);
        form->URLSpeedButtonClick();
    }
    // The job has listed folder with these entries: names ending in "/" are folders.
    static void listed(TFileFolder *folder, const QStringList &names, const QList<qint64> &sizes = {})
    {
        // A path gets its missing slash, so "/pub" with the name "sub/" gives the entry name "sub"
        // and the path "/pub/sub/".
        const QString base = folder->Path().endsWith(u'/') ? folder->Path() : folder->Path() + u'/';
        folder->BeginMerge();
        for (qsizetype i = 0; i < names.size(); ++i) {
            TFileFolderEntry entry;
            entry.Name = names[i];
            entry.Kind = names[i] == u".." ? fkParentLink : names[i].endsWith(u'/') ? fkFolder : fkFile;
            if (entry.Kind == fkFolder)
                entry.Name.chop(1);
            entry.Path = base + names[i];
            // value() gives 0 beyond the end of the list, so sizes may be left out or be shorter
            // than names.
            entry.Size = sizes.value(i);
            folder->MergeChild(entry);
        }
        folder->EndMerge();
        folder->MainHost()->OnFolderListed(folder);
        folder->SetListState(lsListed);
    }
    // The cast holds because makeForm() gives hosts no other kind of job.
    static FakeListingJob *jobOf(const TMainHost &host) { return static_cast<FakeListingJob *>(host.ListingJob.get()); }
    QStringList column(int position) const
    {
        QStringList texts;
        for (int i = 0; i < form->ListView->topLevelItemCount(); ++i)
            texts.append(form->ListView->topLevelItem(i)->text(position));
        return texts;
    }
    TFileFolder *selectedFolder() const { return TSiteExplorerForm::NodeFolder(form->TreeView->currentItem()); }
    QString setting(const char *name) { return options.Settings().ReadSetting(QLatin1String(name)); }
    int markedColumn() const
    {
        // The sort mark is found by its ImageRole data in the header; -1 means that no column has
        // one.
        for (int position = 0; position < form->ListView->columnCount(); ++position) {
            if (form->ListView->headerItem()->data(position, ImageRole).isValid())
                return position;
        }
        return -1;
    }
    QString markName() const
    {
        const int position = markedColumn();
        return position < 0 ? QString()
                            : form->IconNames.value(form->ListView->headerItem()->data(position, ImageRole).toInt());
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    QStringList started;
    // Declared last and so destroyed first: the form and its jobs refer to started, mainForm and
    // options, which must still exist then.
    std::unique_ptr<TSiteExplorerForm> form;
};

