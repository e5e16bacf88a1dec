#pragma once

#include <QtGlobal>

class TPlanningContext;

// How many sections a transfer may run: the user's limit, followed as it changes, and the cap
// learnt from a server that keeps refusing further connections.
class TSectionLimits
{
public:
    explicit TSectionLimits(TPlanningContext &context) : context(context) {}

    qint32 LastRefusalCode = 0;     // status code of the last refused section
    qint32 RefusalRepeats = 0;      // how often that code came in a row
    qint32 ServerSectionCap = 0;    // cap learnt from refusals, 0 = none
    qint32 AppliedSectionLimit = 0; // limit last applied
    bool SectionLimitChanged = false;

    // Forgets what the server refused; a new run tries the full count again.
    void ClearRefusals();
    // Whether the running sections stay within the allowed count and the server's cap.
    bool SectionAllowed() const;
    // The server refused a section with a status code (too many connections, for example).
    void NoteSectionRefused(qint32 code);
    // The server refused a further section for good: the others, without it, are its cap.
    void CapBelowActive();
    // Whether one more section may open now.
    bool MayOpenSection() const;
    // Once a second: follows changes of the allowed count.
    void CheckSectionLimit();
    // Applies the allowed count at once; slot -1 trims from the limit upward, a valid slot trims only it.
    void ApplySectionLimit(qint32 slot);

private:
    TPlanningContext &context;
};
