#pragma once
// Writing and wiping the files the program keeps in its data folder. A
// symbolic link where one of our files or folders should be is refused,
// never followed: written through, it would send transcripts or the user's
// voice wherever it points. The data folder itself may be a link (the user
// may keep the data on another disk); nothing from a page can place one.
// Any thread: no state of its own.
#include <QFileDevice>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "core/result.hpp"

namespace corvane {

// Replaces the file at `path` with the pieces, one after the other: they go
// to a new file beside it (created afresh, so no link is followed), which is
// synced to disk and then renamed over `path`. A reader, or a crash, sees the
// old content or the new one, never a mix. A link or a folder at `path` is
// refused and left as it is. The new file gets `permissions`.
Status replaceFile(const QString& path, std::initializer_list<std::string_view> pieces,
                   QFileDevice::Permissions permissions);

// Writes the next piece of a file's new content; false once a write failed.
using PieceSink = std::function<bool(std::string_view)>;

// Like replaceFile, for content too large to hold at once: `produce` hands
// it to the sink piece by piece, and an error from it leaves `path` as it
// was. `beforeRename`, when given, is shown the new file, whole and synced,
// under its temporary name just before it takes `path`'s place; an error
// from it stops the write there.
Status replaceFileStreamed(const QString& path, const std::function<Status(const PieceSink&)>& produce,
                           QFileDevice::Permissions permissions,
                           const std::function<Status(const QString& written)>& beforeRename = {});

// Whether the entry at `path` is a symbolic link (a dangling one included).
bool isLink(const QString& path);

// Makes the data folder (0700, with its parents) when it is missing, then
// its subfolder `name` (0700, and set so when it was there already). A link
// in the subfolder's place is refused: what goes in would land wherever it
// points. `what` names the subfolder in the error.
Status makePrivateSubfolder(const QString& dataDir, const QString& name, const std::string& what);

// Removes from the data folder what the program may have written there:
// every top-level file whose name a store file ever had (store files, the
// unreadable ones moved aside, temporary files of a write cut short), and
// the failed-clips folder with every file in it. Links are removed as links,
// never followed; folders and files the program never writes are left.
// The error names what could not be removed.
Status wipeDataFolder(const QString& dataDir, const QString& clipFolderName);

}  // namespace corvane
