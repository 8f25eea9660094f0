#include "store/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "store/fd.h"

namespace verandel {
namespace {

Error os_error(int err) { return Error{os_error_text(err)}; }

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::string> read_file(const std::filesystem::path& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error(errno);
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    if (Status read = read_all(fd.get(), bytes); !read) return fail(read.error());
    return bytes;
  }

  Status create_directories(const std::filesystem::path& path) override {
    // A plain file where the directory should be is "File exists", as
    // mkdir says it, not the library's own "Not a directory".
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Status{} : os_error(EEXIST);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return os_error(ec.value());
    return {};
  }

  Status write_file(const std::filesystem::path& path, std::string_view bytes,
                    std::optional<unsigned> mode, bool sync) override {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode.value_or(0666)));
    if (fd.get() < 0) return os_error(errno);
    if (mode && ::fchmod(fd.get(), *mode) != 0) return os_error(errno);
    if (Status s = write_all(fd.get(), bytes); !s) return s;
    if (sync && ::fsync(fd.get()) != 0) return os_error(errno);
    if (fd.close() != 0) return os_error(errno);
    return {};
  }

  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    return {};
  }

  Status sync_directory(const std::filesystem::path& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    if (::fsync(fd.get()) != 0) return os_error(errno);
    return {};
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
};

}  // namespace

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

FileSystem& system_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace verandel
