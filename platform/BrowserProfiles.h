#pragma once

// The browsers whose extensions the program offers; Other stands for a group of browsers.
enum class TBrowserFamily
{
    Chrome, // Chrome or Chromium
    Edge,
    Firefox,
    Other, // Opera, Yandex, Vivaldi, Brave
};

// Whether the user's home folder holds a profile of a browser of family.
bool BrowserProfileExists(TBrowserFamily family);
