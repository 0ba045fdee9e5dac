#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace meshdeck {

// Where the program keeps what it writes of its own: $XDG_STATE_HOME/meshdeck, or
// $HOME/.local/state/meshdeck; empty when neither is set (nothing is then kept).
std::string stateDir();

// Makes the folder and those above it that are missing, new ones private (0700). The
// folder itself, the program's own, is made private also when it was there already.
Result<bool> makePrivateFolder(const std::string& dir);

// Opens or makes a file of the program's own for reading and writing, private (0600) also
// when it was there already; a symbolic link in its place is refused, never followed.
// Answers the open descriptor (the caller closes it).
Result<int> openPrivateFile(const std::string& path);
// The same for a file that may not be there: made private when it is, never made.
Result<bool> keepPrivate(const std::string& path);
// Whether something other than a regular file is at `path` (a link, a named pipe, a
// device), asked without opening it: an open of a named pipe would wait for a writer.
// False for nothing there: the open that follows says so.
bool isOtherThanFile(const std::string& path);

// Replaces `path` with `content` whole or not at all: written to a private temporary file
// next to it (mode 0600), flushed, then renamed over it. The folder is made (0700) when
// missing. A failure leaves the old file as it was.
Result<bool> writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace meshdeck
