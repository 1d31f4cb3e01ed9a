#pragma once
// Downloads the pages start (the dictionary export) land in the user's
// download folder: $XDG_DOWNLOAD_DIR when set, else the system's download
// location (~/Downloads), under the page's suggested name reduced to a plain
// file name and never over an existing file. The engine drops every
// download that is not accepted, so without this nothing would be written.
#include <QString>

class QWebEngineProfile;

namespace corvane {

QString downloadFolder();

// Connects to the profile's download requests; runs on the UI thread.
void acceptDownloads(QWebEngineProfile* profile);

}  // namespace corvane
