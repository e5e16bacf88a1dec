#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "dialogs/SiteRuleWindow.h"

class QAction;
class TMainForm;

// The rows' command that opens the site rule of the selected download's server, or a new one for it.
class TSiteRuleCommands final : public QObject
{
public:
    using TWindowMaker = std::function<std::unique_ptr<ISiteRuleWindow>(TMainForm &)>;

    // newWindow makes the site-rule window; none: the program's own.
    TSiteRuleCommands(TMainForm &form, TWindowMaker newWindow);

    QAction *SitePropertiesAction = nullptr;

    void SitePropertiesActionUpdate();
    void SitePropertiesActionExecute();

private:
    // The single selected download's URL in the download list's view; empty otherwise.
    QString selectedURL() const;

    TMainForm &form;
    TWindowMaker newWindow;
};
