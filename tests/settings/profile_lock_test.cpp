// One browser per profile folder: the lock, the handoff socket and what a
// later start is told.
#include "settings/profile_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Kind = settings::ProfileClaim::Kind;

struct Folder {
  fs::path dir;
  Folder() {
    char tmpl[] = "/tmp/larkspan-lock-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(dir); }
};

// Waits a little for handoffs to arrive on the listening thread.
std::vector<settings::Handoff> handoffs(settings::ProfileLock& lock, size_t want) {
  std::vector<settings::Handoff> got;
  for (int i = 0; i < 200 && got.size() < want; ++i) {
    for (auto& h : lock.take_handoffs()) got.push_back(std::move(h));
    if (got.size() < want) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

TEST(ProfileLock, LaterStartsHandTheirAddressesToTheOwner) {
  Folder f;
  auto owner = settings::claim_profile(f.dir.string(), settings::Handoff{});
  ASSERT_EQ(owner.kind, Kind::Owner);
  ASSERT_TRUE(owner.lock);
  struct stat st{};
  ASSERT_EQ(::stat((f.dir / "socket").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::atomic<int> woken{0};
  owner.lock->set_wake([&woken] { ++woken; });

  // Another process (the lock belongs to open files, so a child is another browser).
  pid_t child = ::fork();
  if (child == 0) {
    auto second = settings::claim_profile(f.dir.string(), settings::Handoff{"https://b.example/", "two words"});
    auto third = settings::claim_profile(f.dir.string(), settings::Handoff{});
    ::_exit(second.kind == Kind::HandedOver && !second.lock && third.kind == Kind::HandedOver ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto got = handoffs(*owner.lock, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (settings::Handoff{"https://b.example/", "two words"}));
  EXPECT_EQ(got[1], settings::Handoff{});
  EXPECT_EQ(woken, 2);

  // A run that hands nothing over is told the profile is in use, at once.
  auto headless = settings::claim_profile(f.dir.string(), std::nullopt);
  EXPECT_EQ(headless.kind, Kind::InUse);
  EXPECT_NE(headless.message.find("in use"), std::string::npos) << headless.message;

  // Once the owner is gone, the next start owns the folder.
  owner.lock.reset();
  EXPECT_FALSE(fs::exists(f.dir / "socket"));
  auto next = settings::claim_profile(f.dir.string(), std::nullopt);
  EXPECT_EQ(next.kind, Kind::Owner);
}

TEST(ProfileLock, AnOwnerThatDoesNotAnswerMeansTheProfileIsInUse) {
  Folder f;
  auto owner = settings::claim_profile(f.dir.string(), std::nullopt);
  ASSERT_EQ(owner.kind, Kind::Owner);
  // The socket is gone (say, removed by hand): the lock still keeps others out.
  fs::remove(f.dir / "socket");
  auto start = std::chrono::steady_clock::now();
  auto second = settings::claim_profile(f.dir.string(), settings::Handoff{"x"});
  EXPECT_EQ(second.kind, Kind::InUse);
  EXPECT_FALSE(second.lock);
  EXPECT_NE(second.message.find("already running"), std::string::npos) << second.message;
  EXPECT_NE(second.message.find(f.dir.string()), std::string::npos) << second.message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(owner.lock->take_handoffs().empty());
}

}  // namespace
