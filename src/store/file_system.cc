#include "store/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "store/fd.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr unsigned kPrivateFile = 0600;
constexpr unsigned kPrivateDirectory = 0700;

Error os_error(int err) { return Error{os_error_text(err)}; }

// Sets the exact mode (the umask plays no part), writes every byte and
// closes, flushed first with `sync`.
Status fill(Fd& fd, std::string_view bytes, unsigned mode, bool sync) {
  if (::fchmod(fd.get(), mode) != 0) return os_error(errno);
  if (Status s = write_all(fd.get(), bytes); !s) return s;
  if (sync && ::fsync(fd.get()) != 0) return os_error(errno);
  if (fd.close() != 0) return os_error(errno);
  return {};
}

Status sync_directory_of(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

class PosixFileSystem final : public FileSystem {
 public:
  using FileSystem::read_file;
  Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_size) override {
    // Non-blocking, so that a FIFO in place of the file cannot hold the
    // open; the flag changes nothing for the regular file read below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_error(errno);
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(not_a_regular_file_text(path));
    if (static_cast<std::uintmax_t>(st.st_size) > max_size)
      return fail(file_too_large_text(path, max_size));
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    if (Status read = read_all(fd.get(), bytes); !read) return fail(read.error());
    // Grown while being read: still refused.
    if (bytes.size() > max_size) return fail(file_too_large_text(path, max_size));
    return bytes;
  }

  Status create_directories(const std::filesystem::path& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return fail(not_a_directory_text(path));
      // A plain file where the directory should be is "File exists", as
      // mkdir says it.
      if (!S_ISDIR(st.st_mode)) return os_error(EEXIST);
      // One made by an earlier version under a loose umask becomes private;
      // a directory that is not ours is left as it is.
      if ((st.st_mode & 07777) != kPrivateDirectory && st.st_uid == ::geteuid()) {
        ::chmod(path.c_str(), kPrivateDirectory);
      }
      return {};
    }
    if (errno != ENOENT) return os_error(errno);
    // Missing parents are made the same way; existing ones are used as they
    // are, links included (a home directory often is one).
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path) {
      struct stat parent_st {};
      if (::stat(parent.c_str(), &parent_st) != 0) {
        if (errno != ENOENT) return os_error(errno);
        if (Status s = create_directories(parent); !s) return s;
      } else if (!S_ISDIR(parent_st.st_mode)) {
        return os_error(ENOTDIR);
      }
    }
    if (::mkdir(path.c_str(), kPrivateDirectory) != 0) return os_error(errno);
    // The umask may have taken bits away; the directory just made is the
    // one opened, not a link put in its place meanwhile.
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    if (::fchmod(fd.get(), kPrivateDirectory) != 0) return os_error(errno);
    return {};
  }

  Status write_file(const std::filesystem::path& path, std::string_view bytes,
                    std::optional<unsigned> mode, bool sync) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
      if (!S_ISREG(st.st_mode)) return fail(not_a_regular_file_text(path));
    } else if (errno != ENOENT) {
      return os_error(errno);
    }
    // mkostemp opens exclusively, 0600: a new file that nothing else names.
    const std::filesystem::path dir = path.parent_path();
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    Status s = fill(fd, bytes, mode.value_or(kPrivateFile), sync);
    // The rename replaces the name itself: whatever was put there since the
    // check above, a link is replaced, not followed.
    if (s && ::rename(temp.c_str(), path.c_str()) != 0) s = os_error(errno);
    if (!s) {
      ::unlink(temp.c_str());
      return s;
    }
    if (sync) return sync_directory_of(path);
    return {};
  }

  Status write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                        bool sync) override {
    // unlink removes a link, not its target, and a FIFO without opening it;
    // a directory answers "Is a directory".
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile));
    if (fd.get() < 0) return os_error(errno);
    return fill(fd, bytes, mode, sync);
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

  Result<std::vector<ListedFile>> list_files(const std::filesystem::path& dir) override {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT) return std::vector<ListedFile>{};
      return os_error(errno);
    }
    DIR* stream = ::fdopendir(fd.get());
    if (stream == nullptr) return os_error(errno);
    fd.release();  // the stream owns it now
    std::vector<ListedFile> files;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
      struct stat st {};
      if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode)) {
        files.push_back(ListedFile{entry->d_name, static_cast<std::uintmax_t>(st.st_size),
                                   st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                                   static_cast<std::uint64_t>(st.st_ino)});
      }
      errno = 0;
    }
    const int err = errno;
    ::closedir(stream);
    if (err != 0) return os_error(err);
    return files;
  }

  Status remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    return {};
  }
};

}  // namespace

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string not_a_regular_file_text(const std::filesystem::path& path) {
  return "« " + to_display_utf8(path.string()) +
         " » n’est pas un fichier ordinaire (lien ou fichier spécial) : Verandel n’y touche pas.";
}

std::string not_a_directory_text(const std::filesystem::path& path) {
  return "« " + to_display_utf8(path.string()) +
         " » est un lien symbolique et non un dossier : Verandel n’y écrit pas.";
}

std::string file_too_large_text(const std::filesystem::path& path, std::size_t max_size) {
  return "« " + to_display_utf8(path.string()) + " » dépasse " + size_text(max_size) +
         " : Verandel ne le lit pas.";
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKio = 1024, kMio = 1024 * 1024;
  if (bytes >= kMio && bytes % kMio == 0) return std::to_string(bytes / kMio) + " Mio";
  if (bytes >= kKio && bytes % kKio == 0) return std::to_string(bytes / kKio) + " Kio";
  return std::to_string(bytes) + " octets";
}

FileSystem& system_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace verandel
