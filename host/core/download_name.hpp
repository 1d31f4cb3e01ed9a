#pragma once
// File names for downloads the pages start (the dictionary export): the
// page's suggested name reduced to a plain file name, and the first free
// variant of it in the download folder, so an existing file is never
// overwritten.
#include <functional>
#include <string>

namespace corvane {

// The last path component of `suggested` with control characters and the
// characters Windows forbids in names replaced by "_"; "download" when
// nothing usable is left (empty, "." or "..").
[[nodiscard]] std::string safeDownloadName(const std::string& suggested);

// `name`, or "stem (1).ext", "stem (2).ext" … : the first for which `exists`
// is false. The extension is the part after the last dot that is not the
// first character ("archive.tar.gz" → "archive.tar (1).gz", ".env" → ".env (1)").
[[nodiscard]] std::string uniqueDownloadName(const std::string& name,
                                             const std::function<bool(const std::string&)>& exists);

}  // namespace corvane
