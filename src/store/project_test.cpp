/*
 * Checks a song's record from its exact JSON bytes to its life on disk: parsing, saving, listing,
 * the edit limits, the media lookup, the sweep at start and removal. Tests that touch the disk
 * make a TempHome first and then fill the projects folder in two ways: through `save`, for what
 * the store itself writes, and through `writeRecord`, for damaged, foreign or misplaced records.
 * Written JSON is mostly compared as whole text, so a new member or a changed order shows up here.
 * Error messages are compared too, since callers tell the failures apart by them.
 */
#include "store/project.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/faults.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "support/temp_home.h"

namespace {

// Takes the identifier unchecked, so that a test can also make folders whose names the store
// refuses, such as "AAAAAAAA" or "abc".
std::string dirOf(const std::string& id) { return shell::projectsDir() + "/" + id; }

// Goes around Project::save, so nothing tells the store that the record changed: it has to notice
// by itself, as with an edit from outside.
void writeRecord(const std::string& id, const std::string& text) {
  writeTestFile(dirOf(id) + "/project.json", text);
}

// A record with something for each writing rule: a title with characters that are escaped (<, >,
// &, U+2028, quotes) among Hebrew ones that are not, whole and fractional times, a tab, and a
// second line whose optional members are all unset.
store::Project sample() {
  store::Project p;
  p.ID = "0123456789abcdef";
  p.Title = "שיר <אהבה> & \u2028 \"x\"";
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  p.Size = 629145600;
  p.Created = 1767225600;
  p.Lang = "he";
  p.Translate = true;
  p.Model = "gemini-3.8-flash";
  p.Lines = {{12.5, 15, "שורה ראשונה", "first line", true}, {0.04, 3, "second\tline", ""}};
  // Set by name because Stanza and EndSet stand between Check and Words in the struct.
  p.Lines[0].Words = {12.5, 13.75};
  return p;
}

// The mask drops nothing but what lies outside the mode bits; set-id and sticky bits stay in, so a
// match with 0644 also means that none of those is set.
int modeOf(const std::string& path) {
  return static_cast<int>(std::filesystem::status(path).permissions() &
                          std::filesystem::perms::all);
}

}  // namespace

TEST(ProjectRecord, SavedBytesAreExact) {
  TempHome home;
  store::Project p = sample();
  ASSERT_TRUE(p.save());
  // Compared byte for byte, since this is the form on disk: 15 has no fraction, Hebrew stays as it
  // is, the second line has neither "trans" nor "check", and no newline follows the last brace.
  EXPECT_EQ(readTestFile(dirOf(p.ID) + "/project.json"),
            "{\n"
            "  \"id\": \"0123456789abcdef\",\n"
            "  \"title\": \"שיר \\u003cאהבה\\u003e \\u0026 \\u2028 \\\"x\\\"\",\n"
            "  \"file\": \"song.mp3\",\n"
            "  \"mime\": \"audio/mp3\",\n"
            "  \"size\": 629145600,\n"
            "  \"created\": 1767225600,\n"
            "  \"lang\": \"he\",\n"
            "  \"translate\": true,\n"
            "  \"model\": \"gemini-3.8-flash\",\n"
            "  \"lines\": [\n"
            "    {\n"
            "      \"start\": 12.5,\n"
            "      \"end\": 15,\n"
            "      \"text\": \"שורה ראשונה\",\n"
            "      \"trans\": \"first line\",\n"
            "      \"words\": [\n"
            "        12.5,\n"
            "        13.75\n"
            "      ],\n"
            "      \"check\": true\n"
            "    },\n"
            "    {\n"
            "      \"start\": 0.04,\n"
            "      \"end\": 3,\n"
            "      \"text\": \"second\\tline\"\n"
            "    }\n"
            "  ]\n"
            "}");
#ifndef _WIN32
  // Checked outside Windows only, where these permission bits have their POSIX meaning.
  EXPECT_EQ(modeOf(dirOf(p.ID) + "/project.json"), 0644);
  EXPECT_EQ(modeOf(dirOf(p.ID)), 0755);
#endif
  // The rename has used the temporary file up; one still here would mean the record was written
  // some other way.
  EXPECT_FALSE(std::filesystem::exists(dirOf(p.ID) + "/project.json.tmp"));

  auto back = store::loadProject(p.ID);
  ASSERT_TRUE(back) << back.error().message;
  // Project has no comparison of its own, so its JSON stands in for one and covers every member
  // that writeProject writes.
  EXPECT_EQ(store::projectJSON(*back, 2), store::projectJSON(p, 2));
}

TEST(ProjectRecord, NewAndListedForms) {
  store::Project p;
  p.ID = "00000000aaaaaaaa";
  p.Title = "Song";
  p.File = "song.wav";
  p.Mime = "audio/wav";
  p.Size = 3;
  p.Created = 7;
  // With no model, tags, upload or sound, and a count of zero, the record ends at "lines".
  EXPECT_EQ(store::projectJSON(p, 0),
            R"({"id":"00000000aaaaaaaa","title":"Song","file":"song.wav","mime":"audio/wav",)"
            R"("size":3,"created":7,"lang":"","translate":false,"lines":[]})");
  p.Listed = true;
  // The text is taken from "lines" to its end, so the comparison also shows that nothing follows
  // the null while Count is zero.
  EXPECT_EQ(store::projectJSON(p, 0).substr(store::projectJSON(p, 0).find("\"lines\"")),
            R"("lines":null})");
  p.Count = 2;
  EXPECT_EQ(store::projectJSON(p, 0).substr(store::projectJSON(p, 0).find("\"lines\"")),
            R"("lines":null,"count":2})");
}

TEST(ProjectRecord, ParsingTakesKnownKeysAndRefusesWrongTypes) {
  auto p = store::parseProject(
      R"({"id":"abcdef01","title":"T","size":5,"created":9,"translate":true,"extra":[1],)"
      R"("lines":[{"start":1,"end":2.25,"text":"a","check":false},)"
      R"({"start":3,"end":4,"text":"b","trans":"c","check":true}]})");
  // "extra" is unknown and ignored; "file" and "mime" are missing and stay empty, as checked
  // below.
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->ID, "abcdef01");
  EXPECT_EQ(p->Size, 5);
  EXPECT_TRUE(p->Translate);
  ASSERT_EQ(p->Lines.size(), 2u);
  EXPECT_EQ(p->Lines[0].End, 2.25);
  EXPECT_EQ(p->Lines[1].Trans, "c");
  EXPECT_FALSE(p->Lines[0].Check);  // and written without the member
  EXPECT_EQ(projectJSON(*p, 0).find("check\":false"), std::string::npos);
  EXPECT_TRUE(p->Lines[1].Check);
  EXPECT_EQ(p->File, "");
  EXPECT_EQ(p->Mime, "");

  // The optional members: after the translation, in the order words, check,
  // stanza, endSet, only when set; a record without them reads as none.
  const char* marked =
      R"({"id":"abcdef01","title":"T","file":"","mime":"","size":0,"created":0,"lang":"",)"
      R"("translate":false,"lines":[{"start":1,"end":2,"text":"a","trans":"b","check":true,)"
      R"("stanza":true,"endSet":true},{"start":2,"end":3,"text":"c d","words":[2,2.5],"stanza":true},)"
      R"({"start":3,"end":4,"text":"d","endSet":true}]})";
  auto m = store::parseProject(marked);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_TRUE(m->Lines[0].Check && m->Lines[0].Stanza && m->Lines[0].EndSet && m->Lines[0].Words.empty());
  EXPECT_TRUE(!m->Lines[1].Check && m->Lines[1].Stanza && !m->Lines[1].EndSet);
  EXPECT_EQ(m->Lines[1].Words, (std::vector<double>{2, 2.5}));
  EXPECT_TRUE(!m->Lines[2].Check && !m->Lines[2].Stanza && m->Lines[2].EndSet && m->Lines[2].Words.empty());
  // The text already has the writer's order and number format, so reading and writing it must give
  // back the same bytes. A member moved in writeLine fails here.
  EXPECT_EQ(store::projectJSON(*m, 0), marked);
  EXPECT_TRUE(m->FileTags.empty());  // and written without the member

  // A lyric file's tags, after the lines.
  const char* tagged =
      R"({"id":"abcdef01","title":"T","file":"","mime":"","size":0,"created":0,"lang":"",)"
      R"("translate":false,"lines":[],"tags":{"al":"Album","ar":"Artist"}})";
  auto t = store::parseProject(tagged);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->FileTags, (store::Tags{{"al", "Album"}, {"ar", "Artist"}}));
  // "al" stands before "ar" in the text because reading yields the tags in key order; the other
  // way round the bytes would not match.
  EXPECT_EQ(store::projectJSON(*t, 0), tagged);
  EXPECT_EQ(t->Sound, 0);  // a record without its sound reads as none, written without

  // The song's sound, last.
  const char* sounded =
      R"({"id":"abcdef01","title":"T","file":"song.mp4","mime":"video/mp4","size":9,"created":0,)"
      R"("lang":"","translate":false,"lines":[],"sound":7680044})";
  auto w = store::parseProject(sounded);
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->Sound, 7680044);
  EXPECT_EQ(store::projectJSON(*w, 0), sounded);

  // Each text has one fault. Numbers do not pass for booleans, nor strings for numbers. A null is
  // refused as the whole document and as a word time, though it counts as missing for "lines" or a
  // single line. The last has text after a complete object.
  for (const char* bad : {R"({"title":5})", R"({"size":"5"})", R"({"translate":1})",
                          R"({"lines":[{"stanza":1}]})", R"({"lines":[{"endSet":"true"}]})",
                          R"({"lines":{}})", R"({"lines":[{"start":"0"}]})", R"({"lines":[3]})",
                          R"({"lines":[{"check":1}]})", R"({"lines":[{"words":1}]})",
                          R"({"lines":[{"words":[1,"2"]}]})", R"({"lines":[{"words":[null]}]})",
                          R"({"tags":["ar"]})", R"({"tags":{"ar":1}})", R"({"sound":"7"})",
                          "[]", "null", "{", R"({"id":"abcdef01"} x)"}) {
    auto r = store::parseProject(bad);
    ASSERT_FALSE(r) << bad;
    // Syntax errors and wrong types share this prefix, so a caller can treat them alike.
    EXPECT_TRUE(r.error().message.starts_with("invalid JSON")) << bad << ": " << r.error().message;
  }
}

TEST(ProjectStore, LoadFailures) {
  TempHome home;
  writeRecord("aaaaaaaa", R"({"id":"aaaaaaaa","title":"ok","lines":[]})");
  writeRecord("bbbbbbbb", "{\"id\": \"bbbbbbbb\",");
  // This record is really on disk, so the "not found" expected for it below comes from the
  // identifier's form and not from a missing file.
  writeRecord("AAAAAAAA", R"({"id":"AAAAAAAA"})");
  std::filesystem::create_directories(dirOf("cccccccc"));
  writeRecord("dddddddd", R"({"id":"0123456789abcdef","title":"moved"})");

  // The cases mark out what an identifier may be: 7 and 41 letters are refused, while 8 and 40
  // pass and fail later, as songs that do not exist. The one ending in a Hebrew letter has 9
  // bytes, so its length is not the reason. A folder without a record, "cccccccc", gives the same
  // message as no folder at all.
  struct Case {
    std::string id, error;
  } cases[] = {
      {"", "not found"},
      {"AAAAAAAA", "not found"},
      {"aaaaaaa", "not found"},
      {std::string(41, 'a'), "not found"},
      {"../aaaaaaaa", "not found"},
      {"aaaaaaa\xd7\x90", "not found"},
      {"eeeeeeee", "השיר לא נמצא"},
      {"cccccccc", "השיר לא נמצא"},
      {std::string(40, 'a'), "השיר לא נמצא"},
  };
  for (const auto& c : cases) {
    auto r = store::loadProject(c.id);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().message, c.error) << c.id;
  }
  auto broken = store::loadProject("bbbbbbbb");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message.starts_with("invalid JSON")) << broken.error().message;

  ASSERT_TRUE(store::loadProject("aaaaaaaa"));
  // The folder's name and the record's "id" differ here, and loading does not compare them: the
  // identifier comes back as written. That is why updateProject and removeProject go by the
  // identifier they are given.
  auto moved = store::loadProject("dddddddd");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->ID, "0123456789abcdef");
}

TEST(ProjectStore, NoProjectsFolderYet) {
  TempHome home;
  EXPECT_TRUE(store::listProjects().empty());
  EXPECT_EQ(store::loadProject("0123456789abcdef").error().message, "השיר לא נמצא");
  // Reading must not make the folder; only saving or making a song does.
  EXPECT_FALSE(std::filesystem::exists(shell::projectsDir()));
}

TEST(ProjectStore, FailedSaveKeepsTheOldRecord) {
  TempHome home;
  store::Project p = sample();
  ASSERT_TRUE(p.save());
  std::string before = readTestFile(dirOf(p.ID) + "/project.json");

  // The temporary file cannot be written: a folder stands in its place.
  std::filesystem::create_directories(dirOf(p.ID) + "/project.json.tmp/x");
  p.Title = "changed";
  // The save fails before its rename, so the old record is not touched. The title stays "changed"
  // in memory, and the later save that succeeds writes it.
  EXPECT_FALSE(p.save());
  EXPECT_EQ(readTestFile(dirOf(p.ID) + "/project.json"), before);
  std::filesystem::remove_all(dirOf(p.ID) + "/project.json.tmp");

  // A leftover temporary file of an earlier failure is simply overwritten.
  writeTestFile(dirOf(p.ID) + "/project.json.tmp", std::string(10000, 'x'));
  ASSERT_TRUE(p.save());
  // The leftover was 10,000 bytes, far longer than the record. Had it been written over without
  // being cut, the x's after the last brace would make this load fail.
  EXPECT_EQ(store::loadProject(p.ID)->Title, "changed");

  // An identifier that is not one never becomes a path.
  for (const char* id : {"", "..", "../../evil", "ABCDEF01"}) {
    // A whole, valid record apart from its identifier, so that the refusal can have no other
    // cause.
    store::Project bad = sample();
    bad.ID = id;
    auto r = bad.save();
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().message, "not found");
  }
  EXPECT_EQ(std::filesystem::directory_iterator(shell::projectsDir())->path().filename(), p.ID);
  EXPECT_FALSE(std::filesystem::exists(home / "evil"));
}

TEST(ProjectStore, ConcurrentSavesOfOneSongLeaveAWholeRecord) {
  TempHome home;
  store::Project base = sample();
  ASSERT_TRUE(base.save());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([&, t] {
      store::Project p = base;
      // Each thread's record can be told by two marks that must agree: thread 2 writes 150 lines
      // of the letter c. All threads use the same temporary name, so without the song's lock their
      // writes could mix.
      p.Lines.assign(50 * (t + 1), store::Line{1, 2, std::string(100, 'a' + t), ""});
      for (int i = 0; i < 15; i++) {
        if (!p.save()) failures++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto p = store::loadProject(base.ID);
  ASSERT_TRUE(p) << p.error().message;
  ASSERT_FALSE(p->Lines.empty());
  // Any thread may have saved last, so the letter says which: a "c" gives 2, and then 50 * 3 = 150
  // lines must follow. Another count would mean a mixed record.
  size_t t = p->Lines[0].Text[0] - 'a';
  EXPECT_EQ(p->Lines.size(), 50 * (t + 1));
}

TEST(ProjectStore, ListingSkipsWhatDoesNotLoadAndPutsNewestFirst) {
  TempHome home;
  // Four of these load. Those with a refused folder name carry the newest time, 99, so that one
  // let in by mistake would come first and be seen at once.
  writeRecord("aaaaaaaa",
              R"({"id":"aaaaaaaa","created":10,"lines":[{"start":1,"end":2,"text":"x"}]})");
  writeRecord("bbbbbbbb", R"({"id":"bbbbbbbb","created":30,"lines":[]})");
  writeRecord("cccccccc", R"({"id":"0123456789abcdef","created":20})");
  writeRecord("dddddddd", R"({"id":"dddddddd","created":20})");
  writeRecord("eeeeeeee", "not json");
  writeRecord("AAAAAAAA", R"({"id":"AAAAAAAA","created":99})");
  writeRecord("abc", R"({"id":"abc","created":99})");
  writeRecord(std::string(41, 'f'), R"({"created":99})");
  std::filesystem::create_directories(dirOf("ffffffff"));
  // A valid identifier as a name, but a file and not a folder: it must be passed over without an
  // error.
  writeTestFile(dirOf("12345678"), "a plain file");

  auto list = store::listProjects();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].ID, "bbbbbbbb");
  // Two songs were created at 20 and the order between equals is not promised, so either may come
  // first, but not the same one twice.
  EXPECT_TRUE(list[1].ID == "dddddddd" || list[1].ID == "0123456789abcdef");
  EXPECT_TRUE(list[2].ID == "dddddddd" || list[2].ID == "0123456789abcdef");
  EXPECT_NE(list[1].ID, list[2].ID);
  EXPECT_EQ(list[3].ID, "aaaaaaaa");
  EXPECT_EQ(list[3].Count, 1);
  EXPECT_TRUE(list[3].Lines.empty());
  EXPECT_EQ(store::projectJSON(list[3], 0),
            R"({"id":"aaaaaaaa","title":"","file":"","mime":"","size":0,"created":10,)"
            R"("lang":"","translate":false,"lines":null,"count":1})");
  // This song has no lines, so its Count is zero and the member is left out.
  EXPECT_EQ(store::projectJSON(list[0], 0).find("count"), std::string::npos);
}

// The listing keeps what it read of each record; every save must show in the
// next listing all the same, also one that keeps the record's size and
// modification time, and a record changed from outside must be read again.
TEST(ProjectStore, ListingShowsEverySaveAndEveryChange) {
  TempHome home;
  writeRecord("aaaaaaaa", R"({"id":"aaaaaaaa","title":"abc","created":10,"lines":[]})");
  // Gives the title when there is exactly one song and otherwise says how many there are, so that
  // a failed comparison explains itself.
  auto title = [] {
    auto list = store::listProjects();
    return list.size() == 1 ? list[0].Title : "(" + std::to_string(list.size()) + " songs)";
  };
  auto p = store::loadProject("aaaaaaaa");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->save());
  // This listing has to come before the change: it makes the store keep an entry, without which
  // the checks below would have nothing stale to catch.
  ASSERT_EQ(title(), "abc");
  std::string record = platform::joinPath(dirOf("aaaaaaaa"), "project.json");
  auto before = std::filesystem::last_write_time(record);

  p->Title = "abd";  // the same size; and the same time, set below
  ASSERT_TRUE(p->save());
  // "abd" is as long as "abc", and now the modification time matches as well, so the new title
  // must show because the save dropped the kept entry.
  std::filesystem::last_write_time(record, before);
  EXPECT_EQ(title(), "abd");
  // The second call may answer from what the first one kept, and that must be the new title too.
  EXPECT_EQ(title(), "abd");

  writeRecord("aaaaaaaa", R"({"id":"aaaaaaaa","title":"from outside","created":10})");
  EXPECT_EQ(title(), "from outside");

  // Rewritten from outside in place, to the same size, its time set back.
  auto outside = std::filesystem::last_write_time(record);
  writeRecord("aaaaaaaa", R"({"id":"aaaaaaaa","title":"from OUTSIDE","created":10})");
  // No save of the store's own dropped the entry this time. Size and modification time are the
  // same as before, so it is left to the rest of the record's version to show the change.
  std::filesystem::last_write_time(record, outside);
  EXPECT_EQ(title(), "from OUTSIDE");
  // And moved into place over it, the same again.
  std::string other = platform::joinPath(dirOf("aaaaaaaa"), "other.json");
  writeTestFile(other, R"({"id":"aaaaaaaa","title":"FROM outside","created":10})");
  std::filesystem::last_write_time(other, outside);
  std::filesystem::rename(other, record);
  // A different file now has the record's name, with the same size and modification time as the
  // one before.
  EXPECT_EQ(title(), "FROM outside");

  std::filesystem::remove_all(dirOf("aaaaaaaa"));
  EXPECT_EQ(title(), "(0 songs)");
}

TEST(ValidLines, Bounds) {
  // Repeats a unit n times, so n counts code points and not bytes: 120 Hebrew letters are 240
  // bytes and still fit the title.
  auto text = [](size_t n, const std::string& unit) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += unit;
    return s;
  };
  const std::string many = "יותר מדי שורות", bad = "שורה לא תקינה",
                    title = "שם השיר ארוך מדי (עד 120 תווים)";
  // Mostly pairs on either side of a limit: 120 and 121, 2,000 and 2,001, 36000 and 36000.5. An
  // end before its start passes, since the end only has to be at least 0. Invalid bytes count one
  // each, so 121 of them are too many.
  struct Case {
    const char* what;
    std::string title;
    size_t lines;
    store::Line line;
    std::string error;  // "" passes
  } cases[] = {
      {"nothing", "", 0, {}, ""},
      {"120 Hebrew letters", text(120, "א"), 1, {}, ""},
      {"121 characters", text(121, "א"), 1, {}, title},
      {"120 invalid bytes", text(120, "\xff"), 1, {}, ""},
      {"121 invalid bytes", text(121, "\xff"), 1, {}, title},
      {"2,000 lines", "t", 2000, {}, ""},
      {"2,001 lines", "t", 2001, {}, many},
      {"start 0, end 0", "t", 1, {0, 0, "a", ""}, ""},
      {"start 36000", "t", 1, {36000, 0, "a", ""}, ""},
      {"start 36000.5", "t", 1, {36000.5, 36001, "a", ""}, bad},
      {"negative start", "t", 1, {-0.001, 1, "a", ""}, bad},
      {"negative end", "t", 1, {1, -1, "a", ""}, bad},
      {"end far above, before start, empty text", "t", 1, {5, 1e9, "", ""}, ""},
      {"end before start", "t", 1, {5, 1, "", ""}, ""},
      {"text of 400 code points", "t", 1, {0, 1, text(400, "ש"), text(400, "😀")}, ""},
      {"text of 401", "t", 1, {0, 1, text(401, "a"), ""}, bad},
      {"translation of 401", "t", 1, {0, 1, "", text(401, "ש")}, bad},
      {"401 invalid bytes", "t", 1, {0, 1, text(401, "\x80"), ""}, bad},
  };
  for (const auto& c : cases) {
    store::Project p;
    p.Title = c.title;
    p.Lines.assign(c.lines, c.line);
    auto r = p.validLines();
    EXPECT_EQ(r ? "" : r.error().message, c.error) << c.what;
  }
  const std::string badTag = "תגית לא תקינה";
  // A key must have letters: the empty one, "a1" and one of 21 letters are refused. A value may
  // have 400 code points but no control characters; a line break in one could start a false lyric
  // line in an exported LRC file.
  struct TagCase {
    std::string key, value, error;
  } tags[] = {
      {"ar", text(400, "ש"), ""},      {"length", "03:25", ""},  {"", "x", badTag},
      {"a1", "x", badTag},             {std::string(21, 'k'), "x", badTag},
      {"ar", text(401, "a"), badTag},  {"ar", "a]\n[00:00.00]x", badTag}, {"ar", "tab\there", badTag},
  };
  for (const TagCase& c : tags) {
    store::Project p;
    p.FileTags = {{c.key, c.value}};
    auto r = p.validLines();
    EXPECT_EQ(r ? "" : r.error().message, c.error) << c.key << " " << c.value;
  }
  store::Project tagged;
  // One tag more than the limit, each valid by itself, so the count is what fails.
  tagged.FileTags.assign(store::kMaxTags + 1, {"ar", "x"});
  EXPECT_EQ(tagged.validLines().error().message, badTag);

  // The line count, then the title, then each line; the first failure stops it.
  store::Project p;
  // Everything is wrong at once, added step by step: with a bad title and a bad line the title is
  // reported, and with 2,001 lines the count comes before both.
  p.Title = text(121, "a");
  p.Lines = {{-1, 0, "", ""}};
  EXPECT_EQ(p.validLines().error().message, title);
  p.Lines.resize(2001);
  EXPECT_EQ(p.validLines().error().message, many);
}

TEST(FitTitle, CutsLongNamesToTheLimitAtAWordBreak) {
  auto text = [](size_t n, const std::string& unit) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += unit;
    return s;
  };
  const std::string word = text(9, "ש") + " ";  // ten code points, a break at its end
  // The sums behind the expected titles: twelve words make exactly 120 code points ending in a
  // space, which is dropped, leaving 119. Eleven words and 15 x's are cut inside the x's and go
  // back to the space at 110, leaving 109. After 99 a's the break lies 20 code points before the
  // end of the kept part, too far back, so the word is cut instead.
  struct Case {
    const char* what;
    std::string name, title;
  } cases[] = {
      {"short", "Song", "Song"},
      {"exactly 120", text(120, "א"), text(120, "א")},
      {"121 without a break", text(121, "א"), text(120, "א")},
      {"ends at a break", text(12, word) + "tail", text(11, word) + text(9, "ש")},
      {"word cut off goes back to the break", text(11, word) + text(15, "x"),
       text(10, word) + text(9, "ש")},
      {"break too far back", text(99, "a") + " " + text(40, "b"), text(99, "a") + " " + text(20, "b")},
      {"underscores, hyphens and dots break", text(110, "a") + "_-." + text(20, "b"), text(110, "a")},
      {"invalid bytes count one each", text(130, "\xff"), text(120, "\xff")},
      {"nothing but breaks", text(130, " "), ""},
  };
  for (const auto& c : cases) {
    std::string got = store::fitTitle(c.name);
    EXPECT_EQ(got, c.title) << c.what;
    store::Project p;
    p.Title = got;
    // Whatever fitTitle gives, the empty title included, has to pass the check it is made for.
    EXPECT_TRUE(p.validLines()) << c.what;
  }
}

// "/media" reads only the head of a record; it must agree with a whole load.
TEST(MediaFile, FoundInTheHeadOrInTheWholeRecord) {
  TempHome home;
  store::Project big = sample();
  // More than 1.6 million characters of lyrics follow "file" and "mime", which save writes ahead
  // of the lines.
  big.Lines.assign(2000, store::Line{1, 2, std::string(400, 'a'), std::string(400, 'b')});
  ASSERT_TRUE(big.save());
  auto m = store::loadMediaFile(big.ID);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Path, platform::joinPath(big.dir(), "song.mp3"));
  EXPECT_EQ(m->Mime, "audio/mp3");

  const std::string id = "00000000000000aa";
  auto media = [&](const char* name) {
    return platform::joinPath(platform::joinPath(shell::projectsDir(), id), name);
  };
  std::string lines(40000, ' ');  // the members come after the first read
  // In the first case a nested "file" and "mime" must not be taken for the song's own. Next come
  // members of the wrong type and a record that ends before any "mime". The last is broken inside
  // "lines" but accepted, since both members were found before that point; loadProject would
  // refuse it.
  struct Case {
    std::string record, path, mime, error;
  } cases[] = {
      {"{\"lines\": [" + lines + "], \"x\": {\"file\": \"evil\", \"mime\": \"evil\"}, "
       "\"mime\": \"video/mp4\", \"file\": \"song.mp4\"}",
       media("song.mp4"), "video/mp4", ""},
      {"{\"file\": [\"song.mp4\"], \"mime\": \"video/mp4\"}", "", "", "invalid JSON"},
      {"{\"file\": \"song.mp4\", \"mime\": 4}", "", "", "invalid JSON"},
      {"{\"file\": \"song.mp4\", " + lines, "", "", "invalid JSON"},
      {"{\"mime\": \"audio/wav\", \"file\": \"song.wav\", \"lines\": [}", media("song.wav"),
       "audio/wav", ""},
  };
  for (const auto& c : cases) {
    // The same identifier serves for every case, so a path or type kept from the record before
    // would show as a wrong answer.
    writeRecord(id, c.record);
    auto got = store::loadMediaFile(id);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.record.substr(0, 60);
      EXPECT_EQ(got->Path, c.path);
      EXPECT_EQ(got->Mime, c.mime);
    } else {
      ASSERT_FALSE(got) << c.record.substr(0, 60);
      // Compares the beginning only, as the rest of the message is the JSON reader's.
      EXPECT_EQ(got.error().message.substr(0, c.error.size()), c.error) << got.error().message;
    }
  }

  EXPECT_EQ(store::loadMediaFile("../0123456789ab").error().message, "not found");
  EXPECT_EQ(store::loadMediaFile("00000000000000bb").error().message, "השיר לא נמצא");
}

TEST(ProjectStore, StartSweepsOnlyWhatCutOffWorkLeft) {
  TempHome home;
  namespace fs = std::filesystem;
  // A folder goes when it has a valid identifier for a name, no "project.json", and nothing in it
  // but files the store makes; an empty one meets that as well. "not-a-song" stays because of its
  // name alone.
  struct Case {
    std::string folder;
    std::vector<std::string> files;
    bool swept;
  } cases[] = {
      {"a000000000000001", {"song.mp3"}, true},  // an upload killed while it copied
      {"a000000000000002", {"song.wav", "project.json.tmp"}, true},  // killed writing its record
      {"a000000000000003", {}, true},                                // killed after the folder
      {"a000000000000004", {"song.mp3", "peaks.bin"}, true},  // a removal cut short long ago
      {"a000000000000005", {"song.mp3", "project.json"}, false},  // a song
      {"a000000000000006", {"project.json"}, false},              // a song without its media
      {"a000000000000007", {"song.mp3", "notes.txt"}, false},     // holds what is not ours
      {"a000000000000008", {"song.mp4", "sound.wav", "sound.wav.tmp"}, true},  // removal cut short
      {"not-a-song", {"song.mp3"}, false},
  };
  for (const Case& c : cases) {
    fs::create_directories(dirOf(c.folder));
    // The content does not matter, not even that of "project.json": the sweep asks whether the
    // record is there and does not read it.
    for (const std::string& f : c.files) writeTestFile(dirOf(c.folder) + "/" + f, "x");
  }
  // Named as removeProject names them, the song's identifier and then a fresh one: a removal cut
  // off between its rename and its deleting.
  writeTestFile(shell::dataDir() + "/removing/b000000000000001.c0ffee00c0ffee00/song.mp3", "x");

  store::sweepSongFolders();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dirOf(c.folder)), !c.swept) << c.folder;
  // A folder that is kept must be kept whole, so its files are checked one by one.
  for (const Case& c : cases) {
    if (c.swept) continue;
    for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(dirOf(c.folder) + "/" + f));
  }
  EXPECT_FALSE(fs::exists(shell::dataDir() + "/removing"));
}

TEST(ProjectStore, RemovalMovesTheSongOutBeforeDeletingIt) {
  TempHome home;
  store::Project p = sample();
  ASSERT_TRUE(p.save());
  // Written after the save, which made the folder. It stands for the media that a refused removal
  // must not lose.
  writeTestFile(p.path(), "ID3x");
  // A rename refused: the song stays whole where it was.
  platform::faults::arm({platform::faults::kRename, platform::faults::Failure::kDenied});
  auto refused = store::removeProject(p.ID);
  // Disarmed before the first ASSERT, which would leave the test when it fails and hand the armed
  // fault on to the tests after it.
  platform::faults::disarm();
  ASSERT_FALSE(refused);
  EXPECT_EQ(readTestFile(p.path()), "ID3x");
  EXPECT_TRUE(store::loadProject(p.ID));

  // After a removal, a change or waveform of the song makes nothing again.
  ASSERT_TRUE(store::removeProject(p.ID));
  EXPECT_FALSE(std::filesystem::exists(p.dir()));
  // The record is read before the change is called, so a removed song fails there, and neither the
  // change nor a write takes place.
  auto changed = store::updateProject(p.ID, [](store::Project& q) -> base::Status {
    q.Title = "back";
    return {};
  });
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message, "השיר לא נמצא");
  EXPECT_FALSE(std::filesystem::exists(p.dir()));
  EXPECT_TRUE(store::removeProject(p.ID)) << "gone is gone";
}

// A line's voice: "voice" after "stanza", only for 1, 2 and 3; a record
// without it reads as everyone; a voice that is not an integer fails like
// any member of the wrong type, and one out of range is refused by name on
// the way in and never written back.
TEST(ProjectRecord, VoicesRoundTripAndBadOnesAreRefused) {
  TempHome home;
  store::Project p = sample();
  p.Lines[0].Stanza = true;
  p.Lines[0].EndSet = true;
  p.Lines[0].Voice = store::kVoice2;
  // A third line, so that the record holds voice 2, no voice and both voices side by side.
  p.Lines.push_back({20, 22, "יחד", ""});
  p.Lines.back().Voice = store::kBothVoices;
  ASSERT_TRUE(p.validLines());
  ASSERT_TRUE(p.save());
  std::string saved = readTestFile(dirOf(p.ID) + "/project.json");
  // Searched for with its line breaks and indentation, which shows that the three members follow
  // one another directly.
  EXPECT_NE(saved.find("\"stanza\": true,\n      \"voice\": 2,\n      \"endSet\": true"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("\"voice\": 0"), std::string::npos);  // everyone: no member
  auto back = store::loadProject(p.ID);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->Lines[0].Voice, store::kVoice2);
  EXPECT_EQ(back->Lines[1].Voice, store::kEveryone);
  EXPECT_EQ(back->Lines[2].Voice, store::kBothVoices);
  EXPECT_EQ(store::projectJSON(*back, 2), store::projectJSON(p, 2));

  auto older = store::parseProject(R"({"lines":[{"start":1,"end":2,"text":"a"}]})");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->Lines[0].Voice, store::kEveryone);

  // Null reads as a missing member and 2.0 as the integer 2. 4294967298 is 2^32 + 2: cut to 32
  // bits it would pass as voice 2, so it must come out as -1.
  struct Case {
    const char* line;
    int voice;  // as read; -1 for one out of range
    bool valid;
  } cases[] = {
      {R"({"voice":1})", 1, true},       {R"({"voice":3})", 3, true},
      {R"({"voice":0})", 0, true},       {R"({"voice":null})", 0, true},
      {R"({"voice":2.0})", 2, true},     {R"({"voice":4})", -1, false},
      {R"({"voice":-1})", -1, false},    {R"({"voice":4294967298})", -1, false},
  };
  for (const Case& c : cases) {
    auto r = store::parseProject(std::string(R"({"lines":[{"start":1,"end":2,"text":"a"},)") +
                                 c.line + "]}");
    ASSERT_TRUE(r) << c.line << ": " << r.error().message;
    EXPECT_EQ(r->Lines[1].Voice, c.voice) << c.line;
    auto valid = r->validLines();
    EXPECT_EQ(valid ? "" : valid.error().message,
              c.valid ? "" : "הקול של שורה 2 לא תקין: 1, 2 או 3 (שניהם)")
        << c.line;
    // What is written is only ever a voice that reads back.
    std::string json = store::projectJSON(*r, 0);
    // A voice of 0 or -1 must leave no member at all; for the others the first "voice" found must
    // carry the number that was read.
    EXPECT_EQ(json.find("\"voice\""), c.voice > 0 ? json.find("\"voice\":" + std::to_string(c.voice))
                                                   : std::string::npos)
        << json;
  }
  // A string, a fraction and a boolean are wrong types and fail the parsing itself, unlike 4 or
  // -1, which parse and are left to validLines.
  for (const char* bad : {R"({"lines":[{"voice":"2"}]})", R"({"lines":[{"voice":1.5}]})",
                          R"({"lines":[{"voice":true}]})"}) {
    auto r = store::parseProject(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().message.starts_with("invalid JSON")) << bad;
  }
}
