#include "store/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "store/fd.h"
#include "store/file_system.h"
#include "store/text.h"

namespace verandel {

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), directory_(std::move(other.directory_)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    DataDirLock released(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    directory_ = std::move(other.directory_);
  }
  return *this;
}

namespace {

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

DataDirLock::~DataDirLock() {
  if (fd_ < 0) return;
  // Removed while still locked: nobody else removes it, so the name is ours.
  const std::filesystem::path file = directory_ / kDataDirLockFile;
  if (same_file(fd_, file)) ::unlink(file.c_str());
  ::close(fd_);
}

Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return DataDirLock(-1, dir);
    return fail("Dossier local: " + os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return DataDirLock(-1, dir);
  // The same directory reached through a linked home gives the same path in
  // the message (the lock itself is on the file, whatever its path).
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(dir, ec);
  if (ec) return fail("Dossier local: " + os_error_text(ec.value()));
  const std::filesystem::path file = resolved / kDataDirLockFile;
  // A holder that lets go removes the file: a lock taken on a file that has
  // meanwhile lost its name is let go and taken again on the new one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Never through a link, never waiting on a FIFO put in its place.
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno == ELOOP) return fail("Dossier local: " + not_a_regular_file_text(file));
      return fail("Dossier local: " + os_error_text(errno));
    }
    if (::fstat(fd.get(), &st) != 0) return fail("Dossier local: " + os_error_text(errno));
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1)
      return fail("Dossier local: " + not_a_regular_file_text(file));
    if ((st.st_mode & 07777) != 0600 && st.st_uid == ::geteuid()) ::fchmod(fd.get(), 0600);
    int locked = 0;
    while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      if (errno == EWOULDBLOCK) {
        return fail("Verandel est déjà ouvert sur ce dossier de données (« " +
                    to_display_utf8(resolved.string()) +
                    " ») : fermez l’autre fenêtre ou l’autre programme.");
      }
      return fail("Dossier local: " + os_error_text(errno));
    }
    if (same_file(fd.get(), file)) return DataDirLock(fd.release(), std::move(resolved));
  }
  return fail("Dossier local: " + os_error_text(EAGAIN));
}

}  // namespace verandel
