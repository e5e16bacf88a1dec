#pragma once

// "-uninstall": clears the settings values of the browser integration and removes the program's own
// files at fixed paths (the autostart and launcher entries, the browsers' native-messaging manifests).
// Nothing is deleted by a path read from the settings, since a planted value could name any file of the
// user.
void RunUninstall();
