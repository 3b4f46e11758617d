/*
 * Checks the endpoints that list, open, save and delete songs, comparing their replies as text and
 * then looking at what is stored. Each test starts a TestServer before it touches the store, and
 * writes its songs either through save() or as raw text under shell::projectsDir() when the record
 * has to be broken or unusual. The delete tests also place a job in the server's shared state,
 * because a running job blocks the removal of its song.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/folders.h"
#include "store/project.h"
#include "support/test_server.h"

namespace {

// Both ids are well formed, and song() takes the title from the first letter: kA gives "Song a",
// kB "Song b".
const std::string kA = "aaaaaaaa00000001", kB = "bbbbbbbb00000002";

store::Project song(const std::string& id, int64_t created, size_t lines) {
  store::Project p;
  p.ID = id;
  p.Title = "Song " + id.substr(0, 1);
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  p.Size = 3;
  p.Created = created;
  p.Lang = "en";
  // Line i runs from i to i + 0.5. The cast is needed because a braced list does not allow the
  // narrowing from size_t to double.
  for (size_t i = 0; i < lines; i++) p.Lines.push_back({double(i), i + 0.5, "line", ""});
  return p;
}

// The record's raw text, read past the loader so that formatting and left-out members can be
// checked.
std::string recordOf(const std::string& id) {
  return readTestFile(shell::projectsDir() + "/" + id + "/project.json");
}

// Takes app.mu because the delete endpoint reads app.job under the same lock.
void setJob(TestServer& s, const std::string& id, const std::string& stage) {
  std::lock_guard lock(s.app.mu);
  s.app.job = std::make_shared<shell::Job>(shell::Job{id, stage, "", 1});
}

}  // namespace

TEST(ProjectEndpoints, ListAndOpen) {
  TestServer s;
  // With no songs the reply is null, not an empty array.
  EXPECT_EQ(s.api("/api/projects").body, "null\n");

  ASSERT_TRUE(song(kA, 100, 2).save());
  ASSERT_TRUE(song(kB, 200, 0).save());
  // An unreadable record must not spoil the list, although opening that song by itself reports the
  // error, as checked at the end.
  writeTestFile(shell::projectsDir() + "/cccccccc/project.json", "{broken");
  HttpResult list = s.api("/api/projects");
  EXPECT_EQ(list.status, 200);
  // The newest song comes first, 200 before 100. The list gives "lines" as null and the number of
  // lines as "count", which is left out when there are none.
  EXPECT_EQ(list.body,
            R"([{"id":"bbbbbbbb00000002","title":"Song b","file":"song.mp3","mime":"audio/mp3",)"
            R"("size":3,"created":200,"lang":"en","translate":false,"lines":null},)"
            R"({"id":"aaaaaaaa00000001","title":"Song a","file":"song.mp3","mime":"audio/mp3",)"
            R"("size":3,"created":100,"lang":"en","translate":false,"lines":null,"count":2}])"
            "\n");

  // Where the id cannot be read or is malformed, the answer is "not found". The last case is valid
  // JSON, but its 5000 spaces push the body past kIDBodyLimit, 4096 bytes, so the id stays empty.
  struct Case {
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {R"({"id":")" + kA + R"("})", 200, store::projectJSON(song(kA, 100, 2), 0) + "\n"},
      {"{}", 400, "not found\n"},
      {"not json", 400, "not found\n"},
      {R"({"id":5})", 400, "not found\n"},
      {R"({"id":"AAAAAAAA00000001"})", 400, "not found\n"},
      {R"({"id":"dddddddd00000004"})", 400, "השיר לא נמצא\n"},
      {R"({"id":")" + kA + "\"" + std::string(5000, ' ') + "}", 400, "not found\n"},
  };
  for (const auto& c : cases) {
    HttpResult r = s.api("/api/project", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 40);
    EXPECT_EQ(r.body, c.reply) << c.body.substr(0, 40);
  }
  HttpResult broken = s.api("/api/project", R"({"id":"cccccccc"})");
  EXPECT_EQ(broken.status, 400);
  EXPECT_TRUE(broken.body.starts_with("invalid JSON")) << broken.body;
}

TEST(ProjectEndpoints, SaveTable) {
  TestServer s;
  const std::string id = "\"id\":\"" + kA + "\"";
  // A blank title or null lines count as not sent, while an empty array does clear the lines. Word
  // times need one entry per word: "a b" with [1,2] passes, "b c" with [4] is refused, and the
  // message counts lines from 1. A title of 121 characters is one over the limit. An end before
  // its start is accepted.
  struct Case {
    const char* what;
    std::string body;
    std::string reply;  // "true" or the start of the error text
    std::string title;  // the stored title afterwards
    size_t lines;       // the stored number of lines afterwards
  } cases[] = {
      {"blank title", "{" + id + ",\"title\":\" \\t\\u3000 \"}", "true", "Song a", 3},
      {"trimmed title", "{" + id + ",\"title\":\"\\u00a0 New name \\n\"}", "true", "New name", 3},
      {"lines null", "{" + id + ",\"lines\":null}", "true", "Song a", 3},
      {"one line", "{" + id + R"(,"lines":[{"start":2,"end":1,"text":""}]})", "true", "Song a", 1},
      {"empty lines", "{" + id + ",\"lines\":[]}", "true", "Song a", 0},
      {"start too late", "{" + id + R"(,"lines":[{"start":36000.5,"end":36001,"text":"x"}]})",
       "שורה לא תקינה", "Song a", 3},
      {"word times", "{" + id + R"(,"lines":[{"start":1,"end":3,"text":"a b","words":[1,2]}]})",
       "true", "Song a", 1},
      {"a word time too few",
       "{" + id + R"(,"lines":[{"start":1,"end":3,"text":"a"},{"start":4,"end":5,"text":"b c",)" +
           R"("words":[4]}]})",
       "זמני המילים בשורה 2 לא תקינים", "Song a", 3},
      {"word times of the wrong type",
       "{" + id + R"(,"lines":[{"start":1,"end":3,"text":"a","words":["1"]}]})", "invalid JSON",
       "Song a", 3},
      {"a voice", "{" + id + R"(,"lines":[{"start":1,"end":3,"text":"a","voice":2}]})", "true",
       "Song a", 1},
      {"a voice out of range",
       "{" + id + R"(,"lines":[{"start":1,"end":3,"text":"a"},{"start":4,"end":5,"text":"b","voice":4}]})",
       "הקול של שורה 2 לא תקין", "Song a", 3},
      {"title too long", "{" + id + ",\"title\":\"" + std::string(121, 'x') + "\"}",
       "שם השיר ארוך מדי (עד 120 תווים)", "Song a", 3},
      {"lines of the wrong type", "{" + id + ",\"lines\":{}}", "invalid JSON", "Song a", 3},
      {"title of the wrong type", "{" + id + ",\"title\":1}", "invalid JSON", "Song a", 3},
      {"not JSON", "nope", "invalid JSON", "Song a", 3},
      {"upper-case id", R"({"id":"AAAAAAAA00000001","title":"x"})", "not found", "Song a", 3},
      {"no id", R"({"title":"x"})", "not found", "Song a", 3},
      {"missing song", R"({"id":"eeeeeeee","title":"x"})", "השיר לא נמצא", "Song a", 3},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh song with three lines, so a refused save shows as "Song a"
    // with 3 lines still stored.
    ASSERT_TRUE(song(kA, 100, 3).save());
    HttpResult r = s.api("/api/project/save", c.body);
    EXPECT_EQ(r.status, c.reply == "true" ? 200 : 400) << c.what;
    // Only the start is compared, since the text after "invalid JSON" is the parser's own.
    EXPECT_TRUE(r.body.starts_with(c.reply)) << c.what << ": " << r.body;
    auto p = store::loadProject(kA);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Title, c.title) << c.what;
    EXPECT_EQ(p->Lines.size(), c.lines) << c.what;
  }
}

TEST(ProjectEndpoints, SaveChangesOnlyTitleAndLines) {
  TestServer s;
  // A record written by hand, compactly: a save that changes nothing still
  // checks and rewrites it.
  store::Project p = song(kA, 100, 1);
  writeTestFile(shell::projectsDir() + "/" + kA + "/project.json", store::projectJSON(p, 0));
  // The body sends other values for the file, type, size, date, language and more. The endpoint
  // copies only title, lines and tags, so none of these may reach the record.
  HttpResult r = s.api("/api/project/save",
                       R"({"id":")" + kA +
                           R"(","title":"  ","file":"../x","mime":"text/html",)"
                           R"("size":9,"created":1,"lang":"he","translate":true,"model":"m",)"
                           R"("count":7,"extra":{}})");
  EXPECT_EQ(r.body, "true\n");
  // The record was written with indent 0 and is expected back with indent 2, which shows that it
  // was rewritten with its content unchanged.
  EXPECT_EQ(recordOf(kA), store::projectJSON(p, 2));

  // A stored title longer than allowed blocks saves until a shorter one comes.
  p.Title = std::string(130, 'x');
  // save() accepts the 130 characters; it is the endpoint that applies the limit of 120.
  ASSERT_TRUE(p.save());
  std::string lines = R"("lines":[{"start":1,"end":2,"text":"new","trans":"חדש"}])";
  // The check runs on the whole song after the sent members are put in, so the stored title fails
  // it even when only lines are sent.
  EXPECT_EQ(s.api("/api/project/save", R"({"id":")" + kA + "\"," + lines + "}").body,
            "שם השיר ארוך מדי (עד 120 תווים)\n");
  // Title and lines are both in place before the check, so the shorter title lets the new lines
  // through in the same save.
  EXPECT_EQ(
      s.api("/api/project/save", R"({"id":")" + kA + "\",\"title\":\"Short\"," + lines + "}").body,
      "true\n");
  auto saved = store::loadProject(kA);
  EXPECT_EQ(saved->Title, "Short");
  ASSERT_EQ(saved->Lines.size(), 1u);
  EXPECT_EQ(saved->Lines[0].Trans, "חדש");
}

// A lyric file's tags are saved when sent, kept when a save leaves them out,
// and refused when an LRC tag could not hold them.
TEST(ProjectEndpoints, SaveKeepsTheFileTags) {
  TestServer s;
  store::Project p = song(kA, 100, 1);
  ASSERT_TRUE(p.save());
  auto save = [&](const std::string& members) {
    return s.api("/api/project/save", R"({"id":")" + kA + "\"," + members + "}").body;
  };
  EXPECT_EQ(save(R"("tags":{"ar":"Artist","length":"03:25"})"), "true\n");
  // A save without a "tags" member must leave the stored tags alone.
  EXPECT_EQ(save(R"("title":"Other")"), "true\n");
  EXPECT_EQ(store::loadProject(kA)->FileTags, (store::Tags{{"ar", "Artist"}, {"length", "03:25"}}));
  // Written as an LRC tag, this value would close its bracket early and add a timed line of its
  // own.
  EXPECT_EQ(save(R"("tags":{"ar":"x]\n[00:00.00]y"})"), "תגית לא תקינה\n");
  EXPECT_EQ(store::loadProject(kA)->FileTags.size(), 2u);
  // An empty object is still a "tags" member, so it clears the tags, and the record then has no
  // such member.
  EXPECT_EQ(save(R"("tags":{})"), "true\n");
  EXPECT_EQ(recordOf(kA).find("\"tags\""), std::string::npos);
}

// Word times travel with their line through a save and back out, in the
// record's order of members.
TEST(ProjectEndpoints, WordTimesRoundTrip) {
  TestServer s;
  ASSERT_TRUE(song(kA, 100, 0).save());
  // Written just as the server writes lines, so the reply can be searched for the same text. The
  // second line shows that empty translation, words and check are left out.
  std::string lines =
      R"([{"start":1,"end":3,"text":"שלום לך","trans":"hello you","words":[1,1.875],"check":true},)"
      R"({"start":3.5,"end":4,"text":"x"}])";
  EXPECT_EQ(s.api("/api/project/save", R"({"id":")" + kA + R"(","lines":)" + lines + "}").body,
            "true\n");
  std::string reply = s.api("/api/project", R"({"id":")" + kA + "\"}").body;
  EXPECT_NE(reply.find(R"("lines":)" + lines + "}"), std::string::npos) << reply;
  auto p = store::loadProject(kA);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Lines[0].Words, (std::vector<double>{1, 1.875}));
  EXPECT_TRUE(p->Lines[1].Words.empty());
}

TEST(ProjectEndpoints, SaveBodyLimit) {
  TestServer s;
  ASSERT_TRUE(song(kA, 100, 0).save());
  const std::string head = R"({"id":")" + kA + "\",", tail = R"("title":"Big"})";
  // Pads with spaces between the members, so the body stays valid JSON at exactly the wanted size.
  auto body = [&](size_t size) {
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
  };
  // 2097152 is 2 * 1024 * 1024, the value of kSaveBodyLimit: a body of that size is accepted, and
  // one byte more is refused.
  EXPECT_EQ(s.api("/api/project/save", body(2097152)).body, "true\n");
  EXPECT_EQ(s.api("/api/project/save", body(2097153)).body, "request body too large\n");
  // What follows a value that ends within the limit is not read.
  EXPECT_EQ(s.api("/api/project/save", body(1000) + std::string(2100000, 'x')).body, "true\n");
}

TEST(ProjectEndpoints, Delete) {
  TestServer s;
  const std::string body = R"({"id":")" + kA + "\"}";
  const std::string busy = "אי אפשר למחוק שיר בזמן שהוא מתומלל\n";
  ASSERT_TRUE(song(kA, 100, 1).save());
  ASSERT_TRUE(song(kB, 200, 1).save());
  writeTestFile(shell::projectsDir() + "/" + kA + "/song.mp3", "abc");
  // Besides the record, the folder holds a sound file and a leftover, so deleting the song has to
  // remove everything in it.
  writeTestFile(shell::projectsDir() + "/" + kA + "/project.json.tmp", "left over");

  // In each of these stages the job counts as running, and the song must stay.
  for (const char* stage : {"uploading", "processing", "transcribing"}) {
    setJob(s, kA, stage);
    EXPECT_EQ(s.api("/api/project/delete", body).body, busy) << stage;
  }
  EXPECT_TRUE(store::loadProject(kA));
  EXPECT_EQ(s.api("/api/project/delete", "not json").body, "not found\n");
  EXPECT_EQ(s.api("/api/project/delete", R"({"id":"eeeeeeee"})").body, "השיר לא נמצא\n");

  setJob(s, kB, "transcribing");  // another song's job does not hold this one
  EXPECT_EQ(s.api("/api/project/delete", body).body, "true\n");
  EXPECT_FALSE(std::filesystem::exists(shell::projectsDir() + "/" + kA));
  // A finished or failed job no longer holds its song. The song is saved again each round because
  // the round before deleted it.
  for (const char* stage : {"done", "error"}) {
    setJob(s, kB, stage);
    ASSERT_TRUE(song(kB, 200, 1).save());
    EXPECT_EQ(s.api("/api/project/delete", R"({"id":")" + kB + "\"}").body, "true\n") << stage;
  }
  EXPECT_EQ(s.api("/api/projects").body, "null\n");
}

TEST(ProjectEndpoints, DeleteRemovesTheFolderItWasAskedFor) {
  TestServer s;
  // A record whose "id" names another song: the removal follows the request.
  ASSERT_TRUE(song(kB, 200, 0).save());
  // The endpoint loads this record from kA's folder and finds kB as its "id". Removing by the
  // record's id would delete the wrong song.
  store::Project stray = song(kB, 100, 0);
  writeTestFile(shell::projectsDir() + "/" + kA + "/project.json", store::projectJSON(stray, 2));
  EXPECT_EQ(s.api("/api/project/delete", R"({"id":")" + kA + "\"}").body, "true\n");
  EXPECT_FALSE(std::filesystem::exists(shell::projectsDir() + "/" + kA));
  EXPECT_TRUE(store::loadProject(kB));
}
