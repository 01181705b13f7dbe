#pragma once

class QObject;

// macOS: the application's menus in the system menu bar. "About Corvella Delivery" and "Check for
// Updates…" go to the application menu by their roles; Tools holds "Check Dependencies…". The
// actions call the window's showAbout(), checkForUpdates() and checkDependencies().
void installNativeMenuBar(QObject *window);
