/*
 * Checks that one copy of the program per user and data directory holds a Unix socket, and that a
 * later copy leaves a request with the holder. Two tests pin the socket's name and path as plain
 * strings; the fixture tests run real guards on a path below a temporary directory. The usual
 * course is acquire, then held(), then take_request() on the holder to see whether the later
 * acquire reached it. Apart from the forked child that plays another user, both ends of a
 * connection live in the test process.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace verandel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// lstat reports on a symbolic link itself, not its target. The mask keeps the setuid, setgid and
// sticky bits, so a comparison with 0700 also fails if one of them is set. If lstat fails, the
// zeroed struct makes the result 0.
unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies one byte less than the array holds, so the zeroed last byte ends the string; a longer
  // path is cut short without an error.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A peer that connects and then says nothing (or only `said`).
int silent_peer(const std::filesystem::path& path, std::string_view said = "") {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = address_of(path);
  // On a stream socket connect succeeds once the connection is queued, so the guard need not have
  // accepted it yet.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  if (!said.empty()) {
    EXPECT_EQ(::send(fd, said.data(), said.size(), MSG_NOSIGNAL), ssize_t(said.size()));
  }
  // The caller owns the descriptor and must close it; until then the guard sees a peer that is
  // still connected.
  return fd;
}

class InstanceGuardTest : public ::testing::Test {
 protected:
  // The fixture does not create "run": acquire has to, unless a test makes the directory first.
  std::filesystem::path socket_path() const { return tmp_.path() / "run" / "verandel-desktop-test"; }
  TempDir tmp_;
};

TEST(InstanceNameTest, NamesTheUserAndTheDataDirectory) {
  std::string name = instance_socket_name(1000, "/home/ana/.verandel-desktop");
  EXPECT_TRUE(std::regex_match(name, std::regex("verandel-desktop-1000-[0-9a-f]{16}"))) << name;
  // Different spellings of one directory must give one name, or two copies could run on the same
  // data.
  EXPECT_EQ(name, instance_socket_name(1000, "/home/ana/.verandel-desktop/"));
  EXPECT_EQ(name, instance_socket_name(1000, "/home/ana/x/../.verandel-desktop"));
  EXPECT_NE(name, instance_socket_name(1001, "/home/ana/.verandel-desktop"));
  EXPECT_NE(name, instance_socket_name(1000, "/home/bob/.verandel-desktop"));
}

TEST(InstanceNameTest, TheSocketLivesInTheUsersRuntimeDirectory) {
  const std::string name = instance_socket_name(1000, "/home/ana/.verandel-desktop");
  // An unset, empty, relative or overlong runtime directory falls back to /tmp with the user id in
  // the directory name. In the last row 101 characters of directory, 18 of "/verandel-desktop/"
  // and 38 of name make 157, more than sun_path holds.
  const struct {
    std::optional<std::string> runtime;
    std::string expected;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/verandel-desktop/" + name},
      {std::nullopt, "/tmp/verandel-desktop-1000/" + name},
      {"", "/tmp/verandel-desktop-1000/" + name},
      {"relative", "/tmp/verandel-desktop-1000/" + name},
      {"/" + std::string(100, 'r'), "/tmp/verandel-desktop-1000/" + name},  // too long for a socket
  };
  for (const auto& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(instance_socket_path(1000, "/home/ana/.verandel-desktop"), c.expected);
  }
}

TEST_F(InstanceGuardTest, ASecondCopyHandsOverToTheFirst) {
  Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->held());
  EXPECT_EQ(permissions(socket_path().parent_path()), 0700u);
  EXPECT_FALSE(first->take_request());  // nobody asked yet

  Result<InstanceGuard> second = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(second.ok()) << second.error();
  // Finding a holder is a success, not an error: callers must look at held() as well as ok().
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(first->take_request());
  // Taking a request uses it up, so one later copy brings the window forward once.
  EXPECT_FALSE(first->take_request());
}

TEST_F(InstanceGuardTest, TheNameIsFreeAgainOnceTheFirstCopyEnds) {
  {
    Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
    ASSERT_TRUE(first.ok() && first->held());
  }
  // The guard's destructor must remove the file too; closing a Unix socket leaves its name behind.
  EXPECT_FALSE(std::filesystem::exists(socket_path()));
  Result<InstanceGuard> next = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->held());
}

TEST_F(InstanceGuardTest, OtherDirectoriesDoNotInterfere) {
  Result<InstanceGuard> one = InstanceGuard::acquire(socket_path());
  // Same parent directory, so this acquire also has to accept a "run" that already exists.
  Result<InstanceGuard> two = InstanceGuard::acquire(tmp_.path() / "run" / "other");
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_TRUE(one->held());
  EXPECT_TRUE(two->held());
}

TEST_F(InstanceGuardTest, MovingKeepsTheSocketOpen) {
  Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(first.ok());
  // The emptied guard stays in scope and is destroyed after the moved one, so both destructors run
  // on what was one socket.
  InstanceGuard moved = std::move(*first);
  EXPECT_TRUE(moved.held());
  Result<InstanceGuard> second = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(moved.take_request());
}

// Peers that connect and say nothing, or half a request, are never waited
// for: every take_request returns (a blocking one would hang this test), and
// a real request behind a crowd of them still brings the window forward.
TEST_F(InstanceGuardTest, SilentPeersNeverHoldTheFirstCopy) {
  Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(first.ok() && first->held());
  std::vector<int> peers;
  // Even rounds send nothing and odd rounds send "pres", giving 20 peers of each kind, all kept
  // open. Polling in each round checks that neither kind counts as a request.
  for (int i = 0; i < 40; ++i) {
    peers.push_back(silent_peer(socket_path(), i % 2 ? "pres" : ""));
    EXPECT_FALSE(first->take_request());
  }
  Result<InstanceGuard> second = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(first->take_request());
  for (int fd : peers) ::close(fd);
  // With the peers closed, "pres" followed by end of stream must still not pass for a request.
  EXPECT_FALSE(first->take_request());  // the ended peers are let go
}

// What stands at the socket's name, or a socket directory this user cannot
// trust, never stops a copy from starting.
TEST_F(InstanceGuardTest, ALeftoverOrForeignNameDoesNotStopStartUp) {
  const std::filesystem::path run = socket_path().parent_path();
  // Each entry spoils a fresh "run" directory in its own way. An ASSERT inside a lambda leaves
  // only that lambda, not the test.
  const std::function<void()> leftovers[] = {
      [&] {  // a socket whose program ended without removing it
        // Bound but never listening, then closed: the name stays on disk and connecting to it is
        // refused.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = address_of(socket_path());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
      },
      [&] { testing::write_file(socket_path(), "not a socket"); },
      [&] { ::chmod(run.c_str(), 0777); },  // opened up: made private again
      [&] {  // the directory a link elsewhere
        std::filesystem::remove_all(run);
        std::filesystem::create_directories(tmp_.path() / "elsewhere");
        std::filesystem::create_directory_symlink(tmp_.path() / "elsewhere", run);
      },
  };
  for (const auto& leave : leftovers) {
    // remove_all on a link deletes the link and not its target, so "elsewhere" is cleared
    // separately.
    std::filesystem::remove_all(run);
    std::filesystem::remove_all(tmp_.path() / "elsewhere");
    std::filesystem::create_directories(run);
    leave();
    Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(first->held());
    if (!std::filesystem::is_symlink(run)) {
      EXPECT_EQ(permissions(run), 0700u);
      Result<InstanceGuard> second = InstanceGuard::acquire(socket_path());
      ASSERT_TRUE(second.ok());
      EXPECT_FALSE(second->held());
      EXPECT_TRUE(first->take_request());
    } else {
      // Behind a link the copy still starts as holder, but must put nothing in the directory the
      // link leads to.
      EXPECT_TRUE(std::filesystem::is_empty(tmp_.path() / "elsewhere"));
    }
  }
}

// A socket another user listens on at the name is not asked anything; this
// copy starts on a fresh socket (needs root to act as another user).
TEST_F(InstanceGuardTest, AnotherUsersSocketAtTheNameIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  std::filesystem::create_directories(socket_path().parent_path());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  // The child leaves through _exit, so it never runs the test framework's or the fixture's
  // clean-up, which would delete the parent's directory.
  if (child == 0) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = address_of(socket_path());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // The group goes first: once the user id is no longer root, changing the group would be
    // refused.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) _exit(1);
    if (::listen(fd, 8) != 0) _exit(1);  // the credentials a peer sees are taken here
    if (::write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) ::pause();  // until killed
  }
  ::close(ready[1]);
  char c = 0;
  // The byte arrives only after listen, so acquire meets a live listener. The parent has closed
  // its own write end, so a child that exits early gives a read of 0 instead of a wait without
  // end.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Result<InstanceGuard> first = InstanceGuard::acquire(socket_path());
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  // Checked only after the child is killed and reaped, so a failed assertion here leaves no
  // process behind.
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->held());
  Result<InstanceGuard> second = InstanceGuard::acquire(socket_path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(first->take_request());
}

}  // namespace
}  // namespace verandel
