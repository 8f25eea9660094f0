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
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    directory_ = std::move(other.directory_);
  }
  return *this;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir) {
  if (Status s = system_file_system().create_directories(dir); !s) return fail("Dossier local: " + s.error());
  // The same directory reached through a linked home gives the same path in
  // the message (the lock itself follows the file, whatever its path).
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(dir, ec);
  if (ec) return fail("Dossier local: " + os_error_text(ec.value()));
  const std::filesystem::path file = resolved / kDataDirLockFile;
  // Never through a link, never waiting on a FIFO put in its place.
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == ELOOP) return fail("Dossier local: " + not_a_regular_file_text(file));
    return fail("Dossier local: " + os_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("Dossier local: " + os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("Dossier local: " + not_a_regular_file_text(file));
  if ((st.st_mode & 07777) != 0600 && st.st_uid == ::geteuid()) ::fchmod(fd.get(), 0600);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return fail("Verandel est déjà ouvert sur ce dossier de données (« " +
                  to_display_utf8(resolved.string()) +
                  " ») : fermez l’autre fenêtre ou l’autre programme.");
    }
    return fail("Dossier local: " + os_error_text(errno));
  }
  return DataDirLock(fd.release(), std::move(resolved));
}

}  // namespace verandel
