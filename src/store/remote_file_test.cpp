/*
 * Checks through parseProject and projectJSON that an upload record survives a round trip and is
 * left out when empty, and that null reads as empty while a wrong type fails the whole project.
 */
#include "store/remote_file.h"

#include <gtest/gtest.h>

#include "store/project.h"

namespace {

// Left without its closing brace, so a case can append an upload member or just close the object.
// The texts are compared whole, so the member order matters.
const char* kHead =
    R"({"id":"0123456789abcdef","title":"t","file":"song.mp3","mime":"audio/mpeg","size":4,)"
    R"("created":1,"lang":"he","translate":false,"lines":[])";

}  // namespace

TEST(RemoteFile, KeptInTheRecordAndLeftOutWhenEmpty) {
  auto p = store::parseProject(std::string(kHead) + "}");
  ASSERT_TRUE(p.has_value()) << p.error().message;
  EXPECT_TRUE(p->Upload.empty());
  EXPECT_EQ(store::projectJSON(*p, 0), std::string(kHead) + "}");

  p->Upload = {"files/abc", "https://x/files/abc", 1900000000, std::string(64, 'a')};
  std::string text = store::projectJSON(*p, 0);
  EXPECT_EQ(text, std::string(kHead) + R"(,"upload":{"name":"files/abc","uri":"https://x/files/abc",)"
                      R"("expires":1900000000,"sha256":")" + std::string(64, 'a') + R"("}})");
  auto back = store::parseProject(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->Upload.Name, "files/abc");
  EXPECT_EQ(back->Upload.URI, "https://x/files/abc");
  EXPECT_EQ(back->Upload.Expires, 1900000000);
  EXPECT_EQ(back->Upload.SHA256, std::string(64, 'a'));

  auto none = store::parseProject(std::string(kHead) + R"(,"upload":null})");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->Upload.empty());
  // First a string in place of the object, then an object whose expiry is not a number.
  for (const char* bad : {R"(,"upload":"files/abc"})", R"(,"upload":{"expires":"soon"}})"}) {
    EXPECT_FALSE(store::parseProject(std::string(kHead) + bad).has_value()) << bad;
  }
}
