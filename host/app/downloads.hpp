#pragma once
// Downloads the pages start (the dictionary export) land in the user's
// download folder: $XDG_DOWNLOAD_DIR when set, else the system's download
// location (~/Downloads), under the page's suggested name reduced to a plain
// .json file name (exportDownloadName) and never over an existing file. Only
// the main window's page may save files, only right after the user clicked
// or typed in that window, and only a few a minute (DownloadGate); anything
// else is cancelled and logged on standard error. The engine drops every
// download that is not accepted, so without this nothing would be written.
#include <QString>

class QWebEngineProfile;
class QWebEnginePage;
class QWidget;

namespace corvane {

QString downloadFolder();

// Connects to the profile's download requests and watches `mainWindow` for
// the user's clicks and key presses. UI thread; both objects outlive the
// profile's downloads.
void acceptDownloads(QWebEngineProfile* profile, QWidget* mainWindow, const QWebEnginePage* mainPage);

}  // namespace corvane
