#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/result.h"
#include "platform/text.h"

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

// The one writer of the state files (the watched peers, the expiry notices told, a mute):
// each is replaced whole (writeFileAtomically) on a thread of the writer's own, so that
// the UI thread never waits on the disk. Writes to a file that come faster than the disk
// takes them are folded, the latest content winning; what is pending is written before
// the writer goes.
class stateWriter {
  public:
    // Told on the writer's thread why a file could not be written or removed; the writer
    // goes on with the others.
    using failure = std::function<void(const std::string& why)>;

    stateWriter();
    ~stateWriter();
    stateWriter(const stateWriter&) = delete;
    stateWriter& operator=(const stateWriter&) = delete;

    // Replaces `path` with `content`, or removes it; `failed` (may be empty) is told if
    // that fails. Never waits for the disk.
    void write(const std::string& path, std::string content, failure failed = {});
    void remove(const std::string& path, failure failed = {});
    // Waits until everything asked for so far is done (the process's end, tests).
    void flush();

  private:
    struct pending {
        std::optional<std::string> content;  // none: remove the file
        failure failed;
    };
    void put(const std::string& path, pending p);
    void run();

    std::mutex mu_;  // guards pending_, busy_, stop_
    std::condition_variable wake_, idle_;
    std::map<std::string, pending> pending_;  // by path: the latest asked for
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

// What a state file holds, or none when nothing is there. Only a regular file of at most
// `maxBytes` is read; a symbolic link, a named pipe or a device in its place is refused,
// without waiting on it.
Result<std::optional<std::string>> readStateFile(const std::string& path, std::size_t maxBytes);

// The one loader of the state files: each line that `parse` takes (it answers a value),
// in file order, skipping empty lines and "#" comments; nothing when there is no file.
template <class Parse>
auto loadStateFile(const std::string& path, std::size_t maxBytes, Parse parse)
    -> Result<std::vector<typename std::invoke_result_t<Parse, std::string_view>::value_type>> {
    std::vector<typename std::invoke_result_t<Parse, std::string_view>::value_type> taken;
    auto content = readStateFile(path, maxBytes);
    if (!content) return content.error();
    if (!*content) return taken;
    for (std::string_view line : splitLines(**content)) {
        if (line.empty() || line.front() == '#') continue;
        if (auto value = parse(line)) taken.push_back(std::move(*value));
    }
    return taken;
}

}  // namespace meshdeck
