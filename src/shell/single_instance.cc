#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <utility>

namespace verandel {
namespace {

constexpr std::string_view kPresent = "present\n";

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

socklen_t abstract_address(std::string_view name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);  // leading NUL: abstract
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

Error system_error(const char* what) {
  return fail(std::string("Instance unique : ") + what + ": " + std::strerror(errno));
}

// Asks the copy that listens on `name` to come forward.
bool notify_holder(std::string_view name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  socklen_t length = abstract_address(name, address);
  bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              write(fd, kPresent.data(), kPresent.size()) == static_cast<ssize_t>(kPresent.size());
  close(fd);
  return sent;
}

}  // namespace

std::string instance_socket_name(uid_t uid, const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(data_dir, ec);
  if (ec) absolute = data_dir;
  absolute = absolute.lexically_normal();
  if (absolute.has_parent_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(fnv1a(absolute.string())));
  return "verandel-desktop-" + std::to_string(uid) + "-" + hash;
}

Result<InstanceGuard> InstanceGuard::acquire(std::string_view socket_name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return system_error("socket");
  sockaddr_un address;
  socklen_t length = abstract_address(socket_name, address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    if (listen(fd, 8) != 0) {
      Error error = system_error("listen");
      close(fd);
      return error;
    }
    return InstanceGuard(fd);
  }
  bool taken = errno == EADDRINUSE;
  Error error = system_error("bind");
  close(fd);
  if (!taken) return error;
  if (!notify_holder(socket_name)) {
    return fail("Instance unique : une autre fenêtre Verandel Desktop utilise ce dossier de données.");
  }
  return InstanceGuard(-1);
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) close(fd_);
}

bool InstanceGuard::take_request() const {
  if (fd_ < 0) return false;
  int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return false;
  timeval wait{1, 0};  // the sender writes right after connecting
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[16] = {};
  ssize_t got = read(client, buffer, sizeof buffer);
  close(client);
  return got >= 0 && std::string_view(buffer, static_cast<std::size_t>(got)) == kPresent;
}

}  // namespace verandel
