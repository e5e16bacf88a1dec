#pragma once

// Lets the GUI thread's event loop run what is pending, for code that waits on that thread. Any handler
// can run meanwhile, so the caller must expect the windows' state to have changed. A quit asked for
// meanwhile still ends the main loop once the caller returns to it.
void PumpMessages();
