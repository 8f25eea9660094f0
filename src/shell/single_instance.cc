#include "shell/single_instance.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace verandel {

namespace {

constexpr std::string_view kPresent = "present\n";
// Connections kept while they have not spoken yet, and for how long.
constexpr std::size_t kMaxWaiting = 8;
constexpr auto kPatience = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

Error system_error(const char* what) {
  return fail(std::string("Instance unique : ") + what + ": " + std::strerror(errno));
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::geteuid();
}

// The directory of the socket, made or checked 0700 and this user's own; a
// link, or a directory another user made, is not used.
bool private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

// Asks the copy that listens on `address` to come forward; false when
// nothing of this user answers there (a stale socket, anything else).
bool notify_holder(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              peer_is_this_user(fd) &&
              ::send(fd, kPresent.data(), kPresent.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(kPresent.size());
  ::close(fd);
  return sent;
}

}  // namespace

struct InstanceGuard::Channel {
  struct Waiting {
    int fd;
    Clock::time_point since;
  };
  int poll = -1;    // epoll set: the listening socket and the waiting peers
  int listen = -1;
  std::filesystem::path path;  // the socket's name, removed at the end
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path own_directory;  // made for this copy alone, if any
  std::vector<Waiting> waiting;

  ~Channel() {
    for (const Waiting& w : waiting) ::close(w.fd);
    struct stat st {};
    if (listen >= 0 && ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
      ::unlink(path.c_str());
    }
    if (!own_directory.empty()) ::rmdir(own_directory.c_str());
    if (listen >= 0) ::close(listen);
    if (poll >= 0) ::close(poll);
  }

  void drop(std::size_t k) {
    ::close(waiting[k].fd);  // also leaves the epoll set
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k));
  }

  // Reads what a peer sent, if anything yet: true when it asked to come
  // forward; a peer that spoke, or ended, is let go.
  bool read_peer(std::size_t k, bool& done) {
    char buffer[16];
    const ssize_t got = ::recv(waiting[k].fd, buffer, sizeof buffer, MSG_DONTWAIT);
    done = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    const bool present = got > 0 && std::string_view(buffer, static_cast<std::size_t>(got)) == kPresent;
    if (done) drop(k);
    return present;
  }

  bool accept_waiting() {
    bool present = false;
    for (;;) {
      const int client = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) return present;
      if (!peer_is_this_user(client)) {
        ::close(client);
        continue;
      }
      if (waiting.size() >= kMaxWaiting) drop(0);  // the one waiting longest
      waiting.push_back({client, Clock::now()});
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = client;
      ::epoll_ctl(poll, EPOLL_CTL_ADD, client, &event);
      bool done = false;
      present = read_peer(waiting.size() - 1, done) || present;
    }
  }
};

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

std::filesystem::path instance_socket_path(uid_t uid, const std::filesystem::path& data_dir) {
  const std::string name = instance_socket_name(uid, data_dir);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::filesystem::path path = std::filesystem::path(runtime) / "verandel-desktop" / name;
    sockaddr_un address;
    if (socket_address(path, address)) return path;
  }
  return std::filesystem::path("/tmp") / ("verandel-desktop-" + std::to_string(uid)) / name;
}

Result<InstanceGuard> InstanceGuard::acquire(const std::filesystem::path& socket_path) {
  auto channel = std::make_unique<Channel>();
  channel->path = socket_path;
  sockaddr_un address;
  const bool usable = socket_address(socket_path, address) && private_directory(socket_path.parent_path());
  if (usable && notify_holder(address)) return InstanceGuard(nullptr);
  if (usable) {
    // Nothing of this user answers: whatever has the name is left over.
    ::unlink(socket_path.c_str());
  } else {
    // The usual place cannot be trusted: this copy starts all the same, on a
    // socket of its own that later copies will not find (the data
    // directory's lock still keeps them from writing).
    std::string dir = (std::filesystem::temp_directory_path() / "verandel-desktop-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return system_error("mkdtemp");
    channel->own_directory = dir;
    channel->path = channel->own_directory / "socket";
    socket_address(channel->path, address);
  }
  channel->listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (channel->listen < 0) return system_error("socket");
  if (::bind(channel->listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Error error = system_error("bind");
    ::close(std::exchange(channel->listen, -1));
    return error;
  }
  struct stat st {};
  if (::lstat(channel->path.c_str(), &st) == 0) {
    channel->device = st.st_dev;
    channel->inode = st.st_ino;
  }
  if (::listen(channel->listen, SOMAXCONN) != 0) return system_error("listen");
  channel->poll = ::epoll_create1(EPOLL_CLOEXEC);
  if (channel->poll < 0) return system_error("epoll");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = channel->listen;
  if (::epoll_ctl(channel->poll, EPOLL_CTL_ADD, channel->listen, &event) != 0) return system_error("epoll");
  return InstanceGuard(std::move(channel));
}

InstanceGuard::InstanceGuard(std::unique_ptr<Channel> channel) : channel_(std::move(channel)) {}
InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept = default;
InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept = default;
InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::held() const { return channel_ != nullptr; }

int InstanceGuard::fd() const { return channel_ ? channel_->poll : -1; }

bool InstanceGuard::take_request() {
  if (!channel_) return false;
  Channel& c = *channel_;
  bool present = false;
  epoll_event events[kMaxWaiting + 1];
  const int ready = ::epoll_wait(c.poll, events, static_cast<int>(std::size(events)), 0);
  for (int e = 0; e < ready; ++e) {
    const int fd = events[e].data.fd;
    if (fd == c.listen) {
      present = c.accept_waiting() || present;
      continue;
    }
    auto found = std::find_if(c.waiting.begin(), c.waiting.end(),
                              [fd](const Channel::Waiting& w) { return w.fd == fd; });
    if (found == c.waiting.end()) continue;  // already let go in this round
    bool done = false;
    present = c.read_peer(static_cast<std::size_t>(found - c.waiting.begin()), done) || present;
  }
  // Peers that stay silent are let go after a while.
  const auto now = Clock::now();
  for (std::size_t k = c.waiting.size(); k-- > 0;) {
    if (now - c.waiting[k].since > kPatience) c.drop(k);
  }
  return present;
}

}  // namespace verandel
