#pragma once

// "-uninstall": clears the settings values of the browser integration. Nothing is deleted by a path
// read from the settings, since a planted value could name any file of the user.
void RunUninstall();
