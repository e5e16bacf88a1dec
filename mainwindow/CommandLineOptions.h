#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class TProgrammOptions;

// The rules for a command line's option arguments ("key=value") and option switches ("p=<option>"
// "v=<value>"). Arguments are numbered from 1, as on the command line; the program's path is not one.

// Whether the examined argument is an option argument: the second one when useSecond or when there are
// fewer than three, else the third. False with fewer than two arguments.
bool IsUrlOptionArgument(const QStringList &arguments, bool useSecond);

// The option tag string of the arguments from firstIndex on; keys match as typed. An argument at
// firstIndex that already is a tag string ("<url>...</url>") is taken whole.
QString BuildUrlOptionTags(const QStringList &arguments, int firstIndex);

// The hand-over values of a command line whose first argument is an address, by the first form that
// fits: "url|referer" alone, the address with option arguments, or the address and a referer.
QList<std::pair<QString, QString>> UrlHandOverValues(const QStringList &arguments);

// Whether the first two arguments look like an option switch pair.
bool HasOptionSwitches(const QStringList &arguments);

// The settings values that the option switch pairs of arguments write, as names and values.
QList<std::pair<QString, QString>> OptionSwitchValues(const QStringList &arguments);

// Writes the values of the option switch pairs into the settings; true when at least one was written.
// options, the main window's once they exist, are then read again.
bool ApplyOptionSwitches(const QStringList &arguments, TProgrammOptions *options = nullptr);
// Writes settings values that option switches gave; true when at least one was written.
bool WriteOptionSwitchValues(const QList<std::pair<QString, QString>> &values);

// Whether argument names an existing file whose name holds ".QKF" in any letter case: a partial download.
bool IsPartialFileArgument(const QString &argument);

// Whether the first argument is "ALL" or starts with "ALL|": a file of URLs follows.
bool IsUrlListFileArgument(const QString &first);
// The file of URLs and the referer that an own command line of the forms "ALL" <referer> <file name
// words...> and "ALL|<referer>|<file name>" names.
struct TUrlListFileArguments
{
    QString FileName;
    QString Referer;
};
TUrlListFileArguments UrlListFileArguments(const QStringList &arguments);

// Where the list file name is: as named, else, for a name without a folder, in the "lists/" folder of the
// data folder and then of the program folder; empty when it is in none.
QString FindListFile(const QString &name);
// Whether the file at path holds a list of downloads' closing tag.
bool HoldsDownloadList(const QString &path);
