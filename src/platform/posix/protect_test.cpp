/*
 * Checks the sealing and unsealing of a user's secrets against real key files on disk. Each test
 * sets up a TempHome before its first call, so the key file lands in a throwaway home, where the
 * first successful protectForUser creates it. From there the tests alter the sealed bytes, the key
 * file or its folder, or race several threads to the first use.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/temp_home.h"

namespace {

std::string keyFile(const TempHome& home) { return home / ".local/share/Lyrafon/user.key"; }

}  // namespace

TEST(ProtectForUser, RoundTripWithAFreshNonceEachTime) {
  TempHome home;
  std::string secret = "AIzaSy-secret \xd7\xa9\xd7\x99\xd7\xa8";
  auto a = platform::protectForUser(secret);
  auto b = platform::protectForUser(secret);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find("secret"), std::string::npos);
  EXPECT_EQ(platform::unprotectForUser(*a).value_or("?"), secret);
  EXPECT_EQ(platform::unprotectForUser(*b).value_or("?"), secret);

  struct stat st;
  ASSERT_EQ(stat(keyFile(home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // Nothing but the key is left in the folder.
  EXPECT_EQ(platform::listDir(home / ".local/share/Lyrafon"), std::vector<std::string>{"user.key"});
}

TEST(ProtectForUser, EmptyChangedAndForeignBlocksFail) {
  TempHome home;
  EXPECT_EQ(platform::protectForUser("").error().message, "empty");
  EXPECT_EQ(platform::unprotectForUser("").error().message, "empty");
  // Unwrapping never makes a key file.
  EXPECT_FALSE(platform::unprotectForUser(std::string(60, 'x')));
  EXPECT_FALSE(std::filesystem::exists(keyFile(home)));

  std::string sealed = platform::protectForUser("key").value();
  // A sealed block is a 24-byte nonce, a 16-byte MAC, then the ciphertext: index 0 hits the nonce,
  // 30 the MAC and the last byte the ciphertext. A single flipped bit in each must be noticed.
  for (size_t i : {size_t{0}, size_t{30}, sealed.size() - 1}) {
    std::string changed = sealed;
    changed[i] ^= 1;
    EXPECT_FALSE(platform::unprotectForUser(changed)) << i;
  }
  // Still 42 bytes, above the minimum of 40, so it is the MAC check that refuses it.
  EXPECT_FALSE(platform::unprotectForUser(sealed.substr(0, sealed.size() - 1)));
  EXPECT_FALSE(platform::unprotectForUser("short"));

  // Another account has another key file.
  TempHome other;
  // The second home has no key yet and unsealing does not make one; the protectForUser call below
  // does.
  EXPECT_FALSE(platform::unprotectForUser(sealed));
  auto theirs = platform::protectForUser("key");
  ASSERT_TRUE(theirs);
  EXPECT_NE(readTestFile(keyFile(home)), readTestFile(keyFile(other)));
}

TEST(ProtectForUser, DamagedKeyFileIsRefusedNotReplaced) {
  TempHome home;
  writeTestFile(keyFile(home), "too short");
  // With private permissions the file passes the mode check, so its size is what gets it refused.
  chmod(keyFile(home).c_str(), 0600);
  EXPECT_FALSE(platform::protectForUser("key"));
  EXPECT_EQ(readTestFile(keyFile(home)), "too short");
}

TEST(ProtectForUser, KeyFileOthersCouldReadOrOwnIsRefused) {
  TempHome home;
  std::string sealed = platform::protectForUser("key").value();
  ASSERT_EQ(chmod(keyFile(home).c_str(), 0644), 0);
  EXPECT_FALSE(platform::unprotectForUser(sealed));
  EXPECT_FALSE(platform::protectForUser("key"));
  // Restoring the mode makes the old block readable again, which shows that the refusals left the
  // key untouched.
  ASSERT_EQ(chmod(keyFile(home).c_str(), 0600), 0);
  EXPECT_EQ(platform::unprotectForUser(sealed).value_or("?"), "key");
  // Only root can give the file away to another user.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(keyFile(home).c_str(), 12345, 12345), 0);
    EXPECT_FALSE(platform::unprotectForUser(sealed));
  }
}

TEST(ProtectForUser, UnwritableDataFolderFails) {
  TempHome home;
  // A regular file in the folder's place makes opening the key fail with ENOTDIR, which is not
  // taken for a missing key.
  writeTestFile(home / ".local/share/Lyrafon", "a file where the folder belongs");
  EXPECT_FALSE(platform::protectForUser("key"));
}

TEST(ProtectForUser, SimultaneousFirstUsesAgreeOnOneKey) {
  for (int round = 0; round < 5; round++) {
    TempHome home;
    constexpr int kThreads = 8;
    std::vector<std::string> sealed(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        ready++;
        while (ready < kThreads) std::this_thread::yield();
        // Each thread writes only its own element, so the vector needs no lock.
        sealed[i] = platform::protectForUser("key " + std::to_string(i)).value_or("");
      });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; i++) {
      EXPECT_EQ(platform::unprotectForUser(sealed[i]).value_or("?"), "key " + std::to_string(i));
    }
    EXPECT_EQ(platform::listDir(home / ".local/share/Lyrafon"),
              std::vector<std::string>{"user.key"});
  }
}
