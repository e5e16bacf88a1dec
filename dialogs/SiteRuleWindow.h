#pragma once

#include <QString>

class TSitePassword;

// The site-rule window: edits one rule, or makes a new one from the site text it was given.
class ISiteRuleWindow
{
public:
    virtual ~ISiteRuleWindow() = default;
    virtual void SetSiteText(const QString &site) = 0;
    // rule null: a new rule. The modal result.
    virtual int Execute(TSitePassword *rule) = 0;
};
