/*
 * Runs DPAPI itself, first through the platform calls and then through the stored text of the
 * settings, and checks that what was sealed opens again. The second test feeds in what must be
 * refused: empty, meaningless, altered and shortened input.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace platform {
namespace {

TEST(WindowsProtect, DpapiRoundTrip) {
  std::string secret = "AIzaSy-secret \xd7\xa9\xd7\x99\xd7\xa8";
  auto a = protectForUser(secret);
  auto b = protectForUser(secret);
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b);
  // DPAPI mixes fresh random data into each call, so equal secrets do not give equal blocks.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find("secret"), std::string::npos);
  EXPECT_EQ(unprotectForUser(*a).value_or("?"), secret);
  EXPECT_EQ(unprotectForUser(*b).value_or("?"), secret);

  // Through the stored forms of the settings: "dpapi:" and back.
  std::string stored = settings::protect(secret);
  EXPECT_TRUE(stored.starts_with("dpapi:")) << stored;
  EXPECT_EQ(settings::unprotect(stored), secret);
}

TEST(WindowsProtect, EmptyChangedAndForeignBlocksFail) {
  EXPECT_EQ(protectForUser("").error().message, "empty");
  EXPECT_EQ(unprotectForUser("").error().message, "empty");
  auto garbage = unprotectForUser(std::string(60, 'x'));
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().message.empty());  // the system's text for the failure

  std::string sealed = protectForUser("key").value();
  std::string changed = sealed;
  changed[changed.size() - 1] ^= 1;
  EXPECT_FALSE(unprotectForUser(changed));
  EXPECT_FALSE(unprotectForUser(sealed.substr(0, sealed.size() / 2)));
  // Forty letters are valid Base64 for 30 zero bytes, so it is the unwrapping that fails here, not
  // the decoding.
  EXPECT_EQ(settings::unprotect("dpapi:" + std::string(40, 'A')), "");
}

}  // namespace
}  // namespace platform
