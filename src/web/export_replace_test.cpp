// Replacing the earlier export of a song and kind instead of piling up
// numbered copies: offered, done only when asked, and only to a file the
// program wrote for that song and kind that nobody changed since.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "support/temp_home.h"
#include "support/test_server.h"

namespace {

store::Project saveSong(const std::string& title, const std::string& text) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  p.Lines = {{1, 2, text, ""}};
  EXPECT_TRUE(p.save());
  return p;
}

void setText(store::Project& p, const std::string& text) {
  p.Lines[0].Text = text;
  ASSERT_TRUE(p.save());
}

nlohmann::json exportOf(TestServer& s, const store::Project& p, const std::string& kind,
                        bool replace = false) {
  auto r = s.api("/api/export",
                 nlohmann::json{{"id", p.ID}, {"kind", kind}, {"replace", replace}}.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  return nlohmann::json::parse(r.body);
}

std::string out(const std::string& name) { return platform::joinPath(shell::outputDir(), name); }

}  // namespace

TEST(ExportReplace, OfferedThenDoneOnlyWhenAsked) {
  TestServer s;
  store::Project p = saveSong("Song", "first");
  auto one = exportOf(s, p, "srt");
  EXPECT_EQ(one["name"], "Song.srt");
  EXPECT_FALSE(one.contains("earlier"));

  setText(p, "second");
  auto two = exportOf(s, p, "srt");
  EXPECT_EQ(two["name"], "Song (2).srt");
  EXPECT_EQ(two["earlier"], "Song.srt");
  EXPECT_NE(readTestFile(out("Song.srt")).find("first"), std::string::npos) << "not yet replaced";
  // Another kind is a file of its own.
  EXPECT_FALSE(exportOf(s, p, "srt-he").contains("earlier"));

  auto r = s.api("/api/export/replace", nlohmann::json{{"id", p.ID}, {"kind", "srt"}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(nlohmann::json::parse(r.body)["path"], out("Song.srt"));
  EXPECT_NE(readTestFile(out("Song.srt")).find("second"), std::string::npos);
  EXPECT_EQ(platform::presence(out("Song (2).srt")), platform::Presence::kMissing);
  // Nothing is left to replace.
  r = s.api("/api/export/replace", nlohmann::json{{"id", p.ID}, {"kind", "srt"}}.dump());
  EXPECT_EQ(r.status, 400);

  // The remembered choice: the next export writes over the file at once.
  setText(p, "third");
  auto three = exportOf(s, p, "srt", true);
  EXPECT_EQ(three["name"], "Song.srt");
  EXPECT_EQ(three["replaced"], true);
  EXPECT_NE(readTestFile(out("Song.srt")).find("third"), std::string::npos);
  EXPECT_EQ(platform::presence(out("Song (2).srt")), platform::Presence::kMissing);
}

TEST(ExportReplace, NeverTouchesAFileTheProgramDidNotWriteAsItIs) {
  TestServer s;
  store::Project p = saveSong("Song", "mine");
  exportOf(s, p, "lrc");

  // The user edited the file since: it is not offered nor replaced.
  writeTestFile(out("Song.lrc"), "edited by hand");
  auto two = exportOf(s, p, "lrc", true);
  EXPECT_EQ(two["name"], "Song (2).lrc");
  EXPECT_FALSE(two.contains("replaced"));
  EXPECT_FALSE(two.contains("earlier"));
  EXPECT_EQ(readTestFile(out("Song.lrc")), "edited by hand");

  // A file of the same name from another song is not this song's file.
  store::Project other = saveSong("Song", "other");
  auto theirs = exportOf(s, other, "lrc", true);
  EXPECT_EQ(theirs["name"], "Song (3).lrc");
  EXPECT_FALSE(theirs.contains("replaced"));

  // A record that points outside the output folder is not followed, even
  // with the right checksum of the file there.
  std::string outside = platform::joinPath(platform::parentPath(shell::outputDir()), "outside.srt");
  writeTestFile(outside, "keep me");
  exportOf(s, p, "srt");
  auto v = nlohmann::json::parse(readTestFile(p.dir() + "/exports.json"));
  writeTestFile(outside, readTestFile(out("Song.srt")));
  v["srt"]["file"]["name"] = "../outside.srt";
  writeTestFile(p.dir() + "/exports.json", v.dump());
  std::string before = readTestFile(outside);
  auto next = exportOf(s, p, "srt", true);
  EXPECT_FALSE(next.contains("replaced"));
  EXPECT_EQ(readTestFile(outside), before);
}
