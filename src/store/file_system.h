#pragma once
// The narrow file seam: everything the program does to files goes through
// here, so tests can inject a full disk, a failed rename or a crash point.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/result.h"

namespace verandel {

// Error texts are the system's description followed by " (os error N)".
std::string os_error_text(int err);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Reads the whole file; fails for a missing file or a directory.
  virtual Result<std::string> read_file(const std::filesystem::path& path) = 0;
  // Creates the directory and its missing parents; an existing one is fine.
  virtual Status create_directories(const std::filesystem::path& path) = 0;
  // Creates or truncates and writes the bytes. With a `mode`, the file gets
  // exactly that permission (also when it existed); without, the process's
  // defaults. With `sync` the bytes reach stable storage before it returns.
  virtual Status write_file(const std::filesystem::path& path, std::string_view bytes,
                            std::optional<unsigned> mode, bool sync) = 0;
  virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status sync_directory(const std::filesystem::path& path) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;
};

// The real file system of the machine.
FileSystem& system_file_system();

}  // namespace verandel
