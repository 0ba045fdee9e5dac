/*
 * Gives tests files and environment variables that are put back when a scope ends. Both classes do
 * their work in the constructor and undo it in the destructor, so they belong on the stack of the
 * test that needs them. A free function reads a file back whole for comparison.
 */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace meshdeck::testing {

// A temporary directory removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable string of our own.
        std::string tmpl = (std::filesystem::temp_directory_path() / "meshdeck-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // would end the program if it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to `name` (creating parent folders) and returns the full path.
    std::string write(const std::string& name, const std::string& content,
                      bool executable = false) const {
        std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        // The unnamed stream closes at the end of this statement, so the content is written out
        // before the mode changes and the path is returned.
        std::ofstream(p, std::ios::binary) << content;
        if (executable) chmod(p.c_str(), 0755);
        return p;
    }

  private:
    std::string path_;
};

// Sets (or unsets, with nullopt) an environment variable and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        // Copied before the change, as setenv may invalidate the pointer from getenv. `old_` stays
        // empty if the variable was unset, which differs from set to "".
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace meshdeck::testing
