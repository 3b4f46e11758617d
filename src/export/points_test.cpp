#include "export/points.h"

#include <gtest/gtest.h>

#include "support/rule_tables.h"

// The table the page's rule is held to as well (tests/e2e/tests/rules.test.js).
TEST(WithoutPoints, TheSharedTable) {
  for (const auto& c : ruleCases("without_points.json")) {
    EXPECT_EQ(exports::withoutPoints(c.at("text").get<std::string>()), c.at("plain").get<std::string>())
        << c.at("what").get<std::string>();
  }
}

TEST(WithoutPoints, InvalidBytesStayAndTheSongKeepsItsPoints) {
  EXPECT_EQ(exports::withoutPoints("\xFF" "שָׁ" "\xC3"), "\xFF" "ש" "\xC3");
  store::Project p;
  p.Title = "שִׁיר";
  p.Lines = {{0, 1, "אֲנִי שָׁר", "אַתָּה", false, false, false, {0, 0.5}},
             {1, 2, "ֵ שָׁר", "", false, false, false, {1, 1.5}}};
  p.FileTags = {{"ar", "זַמָּר"}};
  store::Project plain = exports::withoutPoints(p);
  EXPECT_EQ(plain.Title, "שיר");
  EXPECT_EQ(plain.Lines[0].Text, "אני שר");
  EXPECT_EQ(plain.Lines[0].Trans, "אתה");
  EXPECT_EQ(plain.FileTags[0].second, "זמר");
  EXPECT_EQ(plain.Lines[0].Words.size(), 2u);
  // A word of marks alone is gone, so its line's word times no longer fit.
  EXPECT_TRUE(plain.Lines[1].Words.empty());
  EXPECT_EQ(p.Lines[0].Text, "אֲנִי שָׁר");
}
