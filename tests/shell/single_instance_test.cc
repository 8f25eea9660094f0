#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <regex>
#include <string>

namespace verandel {
namespace {

std::string unique_name() {
  std::random_device random;
  return "verandel-desktop-test-" + std::to_string(getpid()) + "-" + std::to_string(random());
}

TEST(InstanceNameTest, NamesTheUserAndTheDataDirectory) {
  std::string name = instance_socket_name(1000, "/home/ana/.verandel-desktop");
  EXPECT_TRUE(std::regex_match(name, std::regex("verandel-desktop-1000-[0-9a-f]{16}"))) << name;
  EXPECT_EQ(name, instance_socket_name(1000, "/home/ana/.verandel-desktop/"));
  EXPECT_EQ(name, instance_socket_name(1000, "/home/ana/x/../.verandel-desktop"));
  EXPECT_NE(name, instance_socket_name(1001, "/home/ana/.verandel-desktop"));
  EXPECT_NE(name, instance_socket_name(1000, "/home/bob/.verandel-desktop"));
}

TEST(InstanceGuardTest, ASecondCopyHandsOverToTheFirst) {
  std::string name = unique_name();
  Result<InstanceGuard> first = InstanceGuard::acquire(name);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->held());
  EXPECT_FALSE(first->take_request());  // nobody asked yet

  Result<InstanceGuard> second = InstanceGuard::acquire(name);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(first->take_request());
  EXPECT_FALSE(first->take_request());
}

TEST(InstanceGuardTest, TheNameIsFreeAgainOnceTheFirstCopyEnds) {
  std::string name = unique_name();
  {
    Result<InstanceGuard> first = InstanceGuard::acquire(name);
    ASSERT_TRUE(first.ok() && first->held());
  }
  Result<InstanceGuard> next = InstanceGuard::acquire(name);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->held());
}

TEST(InstanceGuardTest, OtherDirectoriesDoNotInterfere) {
  Result<InstanceGuard> one = InstanceGuard::acquire(unique_name());
  Result<InstanceGuard> two = InstanceGuard::acquire(unique_name());
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_TRUE(one->held());
  EXPECT_TRUE(two->held());
}

TEST(InstanceGuardTest, MovingKeepsTheSocketOpen) {
  std::string name = unique_name();
  Result<InstanceGuard> first = InstanceGuard::acquire(name);
  ASSERT_TRUE(first.ok());
  InstanceGuard moved = std::move(*first);
  EXPECT_TRUE(moved.held());
  Result<InstanceGuard> second = InstanceGuard::acquire(name);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(moved.take_request());
}

}  // namespace
}  // namespace verandel
