#pragma once
// The narrow file seam: everything the program does to files goes through
// here, so tests can inject a full disk, a failed rename or a crash point.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/result.h"

namespace verandel {

// Error texts are the system's description followed by " (os error N)".
std::string os_error_text(int err);

// A regular file of a directory, with what tells whether it changed.
struct ListedFile {
  std::string name;
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const ListedFile&) const = default;
};

// Every file the program writes is private to its user (0600 unless a mode
// says otherwise), every directory it creates 0700, whatever the umask; and
// nothing is ever written through a symbolic link or into a FIFO or device.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Reads the whole file; fails for a missing file, a directory, or anything
  // else that is not a regular file (a FIFO is never waited on), and for a
  // file longer than `max_size` (file_too_large_text), before reading it.
  virtual Result<std::string> read_file(const std::filesystem::path& path,
                                        std::size_t max_size) = 0;
  Result<std::string> read_file(const std::filesystem::path& path) {
    return read_file(path, std::numeric_limits<std::size_t>::max());
  }
  // Creates the directory and its missing parents, 0700; an existing one is
  // fine (and made 0700 when it is ours). A symbolic link at the path is
  // refused, even to a directory.
  virtual Status create_directories(const std::filesystem::path& path) = 0;
  // Writes the bytes as the file at path, with exactly `mode` (0600 without
  // one). They go to a new file beside it that then takes the name, so what
  // stood there is replaced, never written through; a symbolic link, FIFO,
  // device or socket at the path is refused with nothing changed. With
  // `sync` the bytes and the name reach stable storage before it returns.
  virtual Status write_file(const std::filesystem::path& path, std::string_view bytes,
                            std::optional<unsigned> mode, bool sync) = 0;
  // Creates the file at path afresh and writes the bytes: whatever was left
  // there (a file, a link, a FIFO; not a directory) is removed first, and the
  // new file is opened exclusively, so no other file is ever written. For
  // temporary files. With `sync` the bytes reach stable storage.
  virtual Status write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                unsigned mode, bool sync) = 0;
  virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status sync_directory(const std::filesystem::path& path) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;
  // The regular files of the directory (links, directories and special
  // files left out), in no particular order; a missing directory has none.
  virtual Result<std::vector<ListedFile>> list_files(const std::filesystem::path& dir) = 0;
  // Removes the file (a link itself, never what it points to); a missing
  // file is fine.
  virtual Status remove_file(const std::filesystem::path& path) = 0;
};

// The refusal for a link or special file where a regular file or a
// directory is expected: one sentence naming the path.
std::string not_a_regular_file_text(const std::filesystem::path& path);
std::string not_a_directory_text(const std::filesystem::path& path);
// A file refused for its length: one sentence naming the path and the limit.
std::string file_too_large_text(const std::filesystem::path& path, std::size_t max_size);

// A size as people read it: "16 Mio", "64 Kio", "900 octets".
std::string size_text(std::size_t bytes);

// The real file system of the machine.
FileSystem& system_file_system();

}  // namespace verandel
