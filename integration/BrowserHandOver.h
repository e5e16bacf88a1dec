#pragma once

class THandOverValues;

// Takes out of values what the extension host hands over beside a link: the page report, kept for the
// page lookups, and a page's checked links, written to the hand-off file for the caught-links window.
void TakeBrowserValues(THandOverValues &values);
