/*
 * Drives the transcribe and models endpoints over HTTP and then checks the replies, the shared job
 * and the song on disk. A test runs either in mock mode, where a transcription needs no key, or
 * against FakeGemini with a key put into the settings. The job runs in the background, so the fake
 * is scripted or held before the request that starts it, and finishedJob() is awaited before the
 * song is read. One job runs at a time in the app, so a test lets one end before it starts the
 * next. The job and the settings are shared with the server's threads and are read and set under
 * app.mu.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "base/base64.h"
#include "gemini/transcribe.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/ids.h"
#include "store/peaks.h"
#include "store/project.h"
#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

using Kind = FakeGemini::Kind;

namespace {

// The transcribe endpoint's message for a missing key; the models endpoint words its own
// differently.
const std::string kNeedKey = "צריך קודם להזין מפתח של Gemini (בהגדרות)";
const std::string kRunning = "תמלול אחר עדיין רץ. חכו שיסתיים.";

// Mock mode on or off for one test.
struct MockMode {
  // Off means that the variable is removed, so a value from the surrounding environment cannot
  // switch the mock on. Tests declare this before the server, so that it outlives it.
  explicit MockMode(bool on) : env("TRANSCRIBE_MOCK", on ? "1" : nullptr) {}
  ScopedEnv env;
};

store::Project makeSong(const std::string& title) {
  store::Project p;
  p.ID = shell::newID();
  p.Title = title;
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  // Matches the four bytes written below, and comes back as "size" and "media" in the reply that
  // starts a job. The song has no lines, so its first transcription replaces none.
  p.Size = 4;
  p.Created = 1700000000;
  writeTestFile(p.path(), "ID3x");
  EXPECT_TRUE(p.save().has_value());
  return p;
}

// Puts the key straight into the running app's settings in the stored form, a "plain:" prefix and
// base64, without going through a settings request.
void storeKey(shell::App& app, const std::string& key) {
  std::lock_guard lock(app.mu);
  app.settings.Key = "plain:" + base::base64::encode(key);
}

// Hands out a shared pointer, so the job stays alive for the caller even when a later one takes
// its place in the app.
std::shared_ptr<shell::Job> currentJob(shell::App& app) {
  std::lock_guard lock(app.mu);
  return app.job;
}

// The job's fields once it has ended (or after 10 s).
shell::Job finishedJob(shell::App& app) {
  // 500 rounds of 20 ms make the 10 s. Call this after the start request has been answered: by
  // then the new job has replaced the old one, whose ended stage would otherwise be returned at
  // once.
  for (int i = 0; i < 500; i++) {
    {
      std::lock_guard lock(app.mu);
      if (app.job && (app.job->Stage == "done" || app.job->Stage == "error")) return *app.job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the job did not end";
  // The failure above does not stop the test, so the caller still gets the job as it stands, or an
  // empty one.
  std::lock_guard lock(app.mu);
  return app.job ? *app.job : shell::Job{};
}

// Returned as text, so that having no job can be compared as "null".
std::string stateJob(TestServer& s) {
  auto r = s.api("/api/state");
  return nlohmann::json::parse(r.body).at("job").dump();
}

std::string body(const nlohmann::json& v) { return v.dump(); }

}  // namespace

TEST(TranscribeEndpoint, RefusalsStartNoJob) {
  MockMode mock(false);
  TestServer s;
  store::Project song = makeSong("song");
  // 70000 letters exceed the 65536 bytes allowed for the body before the rest of the JSON is
  // counted.
  std::string lyrics(70000, 'a');
  struct Case {
    const char* what;
    std::string request;
    std::string want;  // the whole message, or its start when it ends in "*"
  } cases[] = {
      {"no key", body({{"id", song.ID}, {"lang", "he"}}), kNeedKey},
      {"no such song", body({{"id", "0123456789abcdef"}}), "השיר לא נמצא"},
      {"malformed id", body({{"id", "../../etc"}}), "not found"},
      {"no id", "{}", "not found"},
      {"wrong type", body({{"id", song.ID}, {"translate", "yes"}}), "invalid JSON*"},
      {"lyrics past the limit", body({{"id", song.ID}, {"lyrics", lyrics}}),
       "request body too large"},
      {"not JSON", "{\"id\":", "invalid JSON*"},
  };
  // No key is set in any of these cases, yet only the first gets the key message: the body and the
  // song are checked before the key.
  for (const auto& c : cases) {
    auto r = s.api("/api/transcribe", c.request);
    EXPECT_EQ(r.status, 400) << c.what;
    if (c.want.ends_with('*')) {
      EXPECT_TRUE(r.body.starts_with(c.want.substr(0, c.want.size() - 1)))
          << c.what << ": " << r.body;
    } else {
      EXPECT_EQ(r.body, c.want + "\n") << c.what;
    }
  }
  // Checked both in the app and through the endpoint, after all the refusals.
  EXPECT_EQ(currentJob(s.app), nullptr);
  EXPECT_EQ(stateJob(s), "null");
}

TEST(TranscribeEndpoint, MockModeFillsTheSongWithoutAKey) {
  MockMode mock(true);
  TestServer s;
  store::Project song = makeSong("שיר");
  store::Project other = makeSong("other");
  auto r = s.api("/api/transcribe",
                 body({{"id", song.ID}, {"lang", "yi"}, {"translate", false}, {"lyrics", ""}}));
  ASSERT_EQ(r.status, 200) << r.body;
  // The ordered variant keeps the members as they were sent; the plain one would sort them, and
  // the order could not be checked.
  auto job = nlohmann::ordered_json::parse(r.body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : job.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "stage", "start", "sent"}));
  EXPECT_EQ(job["sent"].dump(), R"({"sound":false,"size":4,"media":4})");
  EXPECT_EQ(job["id"], song.ID);
  EXPECT_EQ(job["stage"], "uploading");
  EXPECT_NEAR(job["start"].get<double>(), std::time(nullptr), 5);

  // One job at a time, whichever song.
  auto second = s.api("/api/transcribe", body({{"id", other.ID}, {"lang", "he"}}));
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.body, kRunning + "\n");
  // The refused request must not have taken the place of the running job.
  EXPECT_EQ(currentJob(s.app)->ID, song.ID);

  shell::Job done = finishedJob(s.app);
  EXPECT_EQ(done.Stage, "done");
  EXPECT_EQ(done.Error, "");
  auto p = store::loadProject(song.ID);
  ASSERT_TRUE(p.has_value());
  // The mock's canned song has six lines. Translation was off in the request, so none of them may
  // carry one.
  ASSERT_EQ(p->Lines.size(), 6u);
  for (const store::Line& l : p->Lines) EXPECT_EQ(l.Trans, "");
  EXPECT_EQ(p->Lang, "yi");
  EXPECT_FALSE(p->Translate);
  EXPECT_EQ(p->Model, "");  // none in the request or the settings
  EXPECT_EQ(p->Title, "שיר");

  // A finished job makes room for the next.
  auto next = s.api("/api/transcribe", body({{"id", other.ID}, {"lang", "he"}}));
  EXPECT_EQ(next.status, 200) << next.body;
  // The id shows that it is the second song's job that ended, and not the first one seen again.
  EXPECT_EQ(finishedJob(s.app).ID, other.ID);
}

TEST(TranscribeEndpoint, JobThroughGeminiKeepsWhatWasSavedMeanwhile) {
  MockMode mock(false);
  FakeGemini fake;
  TestServer s;
  storeKey(s.app, "stored-key");
  {
    std::lock_guard lock(s.app.mu);
    // The request below names no model, so this one has to be used for the call and recorded with
    // the song.
    s.app.settings.Model = "gemini-2.5-pro";
  }
  store::Project song = makeSong("old title");
  // Holding the model call keeps the job running for as long as the test needs, so the second
  // request and the rename are sure to fall inside it.
  fake.hold(Kind::kGenerate);
  auto r = s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "en"}, {"translate", true}}));
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(fake.waitHeld(Kind::kGenerate, std::chrono::seconds(10)));
  EXPECT_EQ(nlohmann::json::parse(stateJob(s)).at("stage"), "transcribing");

  // Even the song being transcribed cannot be started a second time, and the refusal leaves the
  // job's stage alone.
  auto second = s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "en"}}));
  EXPECT_EQ(second.body, kRunning + "\n");
  EXPECT_EQ(currentJob(s.app)->Stage, "transcribing");

  auto renamed = store::loadProject(song.ID);
  ASSERT_TRUE(renamed.has_value());
  // Saved through the store while the job is under way. If the job wrote back the song as it was
  // at the start, the old title would return.
  renamed->Title = "new title";
  ASSERT_TRUE(renamed->save().has_value());
  fake.release();

  shell::Job done = finishedJob(s.app);
  EXPECT_EQ(done.Stage, "done") << done.Error;
  auto p = store::loadProject(song.ID);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Title, "new title");
  ASSERT_EQ(p->Lines.size(), 2u);
  EXPECT_EQ(p->Lines[0].Text, "one");
  EXPECT_EQ(p->Lang, "en");
  EXPECT_TRUE(p->Translate);
  EXPECT_EQ(p->Model, "gemini-2.5-pro");
  auto gen = fake.requests(Kind::kGenerate);
  ASSERT_EQ(gen.size(), 1u);
  EXPECT_EQ(gen[0].target, "/v1beta/models/gemini-2.5-pro:generateContent");
  EXPECT_EQ(gen[0].header("x-goog-api-key"), "stored-key");

  // A failed job leaves the song as it was; the request's model wins.
  fake.script(Kind::kGenerate, {FakeGemini::error(404, "no such model")});
  auto failing =
      s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}, {"model", "gemini-x"}}));
  ASSERT_EQ(failing.status, 200) << failing.body;
  shell::Job failed = finishedJob(s.app);
  EXPECT_EQ(failed.Stage, "error");
  EXPECT_EQ(failed.Error, "המודל שנבחר לא זמין. בחרו מודל אחר בהגדרות.");
  // The last recorded call shows the request's model winning over the one in the settings, while
  // the song keeps the model of its last success.
  EXPECT_EQ(fake.requests(Kind::kGenerate).back().target,
            "/v1beta/models/gemini-x:generateContent");
  auto kept = store::loadProject(song.ID);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Lines.size(), 2u);
  EXPECT_EQ(kept->Lang, "en");
  EXPECT_EQ(kept->Model, "gemini-2.5-pro");
  EXPECT_EQ(nlohmann::json::parse(stateJob(s)).at("error"), failed.Error);
}

TEST(ModelsEndpoint, KeyFromTheBodyOrTheSettings) {
  MockMode mock(false);
  FakeGemini fake;
  TestServer s;
  const std::string noKey = "עדיין לא הוזן מפתח\n";
  // A blank key, a body that is not JSON and a key of the wrong type all count as no key. Nothing
  // is stored yet either, so each is refused, and no request reaches the fake.
  EXPECT_EQ(s.api("/api/models", body({{"key", "  \t "}})).body, noKey);
  EXPECT_EQ(s.api("/api/models", "not json").body, noKey);
  EXPECT_EQ(s.api("/api/models", body({{"key", 42}})).body, noKey);
  EXPECT_TRUE(fake.requests().empty());

  // The blanks around a typed key are cut before it is sent, as the header recorded by the fake
  // shows.
  auto typed = s.api("/api/models", body({{"key", "  typed-key \n"}}));
  EXPECT_EQ(typed.status, 200);
  EXPECT_EQ(typed.body, R"([{"id":"gemini-2.5-flash","name":"Gemini 2.5 Flash"}])"
                        "\n");
  EXPECT_EQ(fake.requests().back().header("x-goog-api-key"), "typed-key");

  storeKey(s.app, "stored-key");
  // An empty list of models is a valid answer and comes back as an empty array, not as an error.
  fake.script(Kind::kModels, {FakeGemini::json(R"({"models":[]})")});
  auto none = s.api("/api/models", "{\"key\":");  // undecodable: the stored key is used
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "[]\n");
  EXPECT_EQ(fake.requests().back().header("x-goog-api-key"), "stored-key");

  // The service's English text is replaced by a message that tells the user to check the key.
  fake.script(Kind::kModels, {FakeGemini::error(400, "API key not valid.")});
  auto bad = s.api("/api/models", "{}");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.\n");
}

// Unlike a transcription, the list asks for a key even in mock mode, though any text will do.
TEST(ModelsEndpoint, MockListStillNeedsAKey) {
  MockMode mock(true);
  TestServer s;
  EXPECT_EQ(s.api("/api/models", body({{"key", " "}})).body, "עדיין לא הוזן מפתח\n");
  auto r = s.api("/api/models", body({{"key", "k"}}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"([{"id":"gemini-3.8-flash","name":"Gemini 3.8 Flash"},)"
                    R"({"id":"gemini-3.1-pro-preview","name":"Gemini 3.1 Pro Preview"},)"
                    R"({"id":"gemini-2.5-flash","name":"Gemini 2.5 Flash"}])"
                    "\n");
}

TEST(TranscribeEndpoint, PastedLyricsAreStoredWhateverTheAnswer) {
  MockMode mock(false);
  FakeGemini fake;
  TestServer s;
  storeKey(s.app, "key");
  store::Project song = makeSong("שיר");
  struct Step {
    const char* what;
    std::string lyrics;
    std::string answer;  // the model's text
    // Start, end, text and whether the line is marked for checking. In the first step the joined
    // line runs from 1 to 8 with seven words, one second each: four words end at 5 and three at 8.
    // The dropped line takes the gap from 8 to 12. An answer without lines gives each pasted line
    // four seconds.
    std::vector<std::tuple<double, double, std::string, bool>> want;
    std::string trans;  // of the last line
  } steps[] = {
      // The answer joins the first two lines, drops the third and changes a
      // word of the last: the seven words of the joined line are shared out
      // by position, the dropped line takes the gap.
      {"lines joined and dropped",
       "הלילה יורד על העיר\r\nואני הולך לבד\n\n  שמעי את קולי קורא\nבואי אלי הביתה\n",
       R"({"lines":[{"start":1,"end":8,"text":"הלילה יורד על העיר ואני הולך לבד","trans":"t"},)"
       R"({"start":12,"end":15,"text":"בואי אליי הביתה","trans":"come home"}]})",
       {{1, 5, "הלילה יורד על העיר", true},
        {5, 8, "ואני הולך לבד", true},
        {8, 12, "שמעי את קולי קורא", true},
        {12, 15, "בואי אלי הביתה", false}},
       "come home"},
      {"an answer without lines", "א\nב", R"({"lines":[]})",
       {{0, 4, "א", true}, {4, 8, "ב", true}}, ""},
      // Without lyrics the answer is stored as it comes, with the plain rules.
      {"no lyrics", " \n ",
       R"({"lines":[{"start":0,"end":20,"text":"long"},{"start":20,"end":20.1,"text":"short"},)"
       R"({"start":21,"end":24,"text":"fine","trans":"ok"}]})",
       {{0, 20, "long", true}, {20, 20.1, "short", true}, {21, 24, "fine", false}},
       "ok"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Scripted anew in each step, before the job can ask. All steps use the same song, so each one
    // replaces the lines of the step before.
    fake.script(Kind::kGenerate, {FakeGemini::generated({step.answer})});
    auto r = s.api("/api/transcribe",
                   body({{"id", song.ID}, {"lang", "he"}, {"lyrics", step.lyrics}}));
    ASSERT_EQ(r.status, 200) << r.body;
    shell::Job done = finishedJob(s.app);
    ASSERT_EQ(done.Stage, "done") << done.Error;

    // Read through the endpoint and not from the store, so that the JSON a client gets is what is
    // checked.
    auto reply = s.api("/api/project", body({{"id", song.ID}}));
    ASSERT_EQ(reply.status, 200);
    auto lines = nlohmann::json::parse(reply.body).at("lines");
    ASSERT_EQ(lines.size(), step.want.size()) << reply.body;
    for (size_t i = 0; i < lines.size(); i++) {
      auto [start, end, text, check] = step.want[i];
      EXPECT_EQ(lines[i]["text"], text);
      EXPECT_NEAR(lines[i]["start"].get<double>(), start, 1e-9) << text;
      EXPECT_NEAR(lines[i]["end"].get<double>(), end, 1e-9) << text;
      // The member is there only on a marked line.
      EXPECT_EQ(lines[i].contains("check"), check) << text;
      if (check) {
        EXPECT_EQ(lines[i]["check"], true);
      }
    }
    // The default covers a line that has no "trans" member at all.
    EXPECT_EQ(lines.back().value("trans", ""), step.trans);
  }

  // Without lyrics, an answer without lines is still a failure, and the song
  // keeps what it had.
  fake.script(Kind::kGenerate, {FakeGemini::generated({R"({"lines":[]})"})});
  ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}})).status, 200);
  shell::Job failed = finishedJob(s.app);
  EXPECT_EQ(failed.Stage, "error");
  EXPECT_EQ(failed.Error, gemini::kNoWords);
  auto kept = store::loadProject(song.ID);
  ASSERT_TRUE(kept.has_value());
  // The three lines left by the last step above.
  EXPECT_EQ(kept->Lines.size(), 3u);
}

TEST(TranscribeEndpoint, WordTimesAskedForReachTheSong) {
  MockMode mock(false);
  FakeGemini fake;
  TestServer s;
  storeKey(s.app, "key");
  store::Project song = makeSong("שיר");
  // The first line, from 1 to 4, has a start for each of its three words; the second, from 5 to 8,
  // comes without any.
  const std::string answer =
      R"({"lines":[{"start":1,"end":4,"text":"שלום לך עולם","words":[{"text":"שלום","start":1},)"
      R"({"text":"לך","start":2},{"text":"עולם","start":2.5}]},{"start":5,"end":8,"text":"ועוד שורה"}]})";
  struct Step {
    const char* what;
    std::string lyrics;
    // The start of each word, line by line. When the pasted lyrics split the first line, its first
    // two words get the two seconds from 1 to 3 by their letters, 4 and 2: the second starts at 1
    // + 2 * 4 / 6, stored as 2.333.
    std::vector<std::vector<double>> words;
    // In both steps the marked lines are those whose word times are estimated; the line that keeps
    // the model's own times is not marked.
    std::vector<bool> check;
  } steps[] = {
      // The first line's words are the model's; the second had none, and
      // is spread over its 3 s by its letters (4 and 4).
      {"as the model gave them", "", {{1, 2, 2.5}, {5, 6.5}}, {false, true}},
      // Pasted lyrics split the first line (at 3 s, two words of three): its
      // new lines get the estimate.
      {"lines fitted to pasted lyrics",
       "שלום לך\nעולם\nועוד שורה",
       {{1, 2.333}, {3}, {5, 6.5}},
       {true, true, true}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    fake.script(Kind::kGenerate, {FakeGemini::generated({answer})});
    auto r =
        s.api("/api/transcribe",
              body({{"id", song.ID}, {"lang", "he"}, {"lyrics", step.lyrics}, {"words", true}}));
    ASSERT_EQ(r.status, 200) << r.body;
    shell::Job done = finishedJob(s.app);
    ASSERT_EQ(done.Stage, "done") << done.Error;
    auto stored = store::loadProject(song.ID);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->Lines.size(), step.words.size());
    for (size_t i = 0; i < step.words.size(); i++) {
      // Compared exactly, so the expected times are written with the three decimals that are
      // stored.
      EXPECT_EQ(stored->Lines[i].Words, step.words[i]) << i;
      EXPECT_EQ(stored->Lines[i].Check, step.check[i]) << i;
    }
  }
  // Asked without the member: no word times, as before.
  fake.script(Kind::kGenerate, {FakeGemini::generated({answer})});
  ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}})).status, 200);
  ASSERT_EQ(finishedJob(s.app).Stage, "done");
  auto plain = store::loadProject(song.ID);
  ASSERT_TRUE(plain.has_value());
  for (const auto& l : plain->Lines) EXPECT_TRUE(l.Words.empty());
}

TEST(TranscribeEndpoint, TheReplacedLinesStayBesideTheSong) {
  MockMode mock(true);
  TestServer s;
  store::Project song = makeSong("song");
  // Asks the endpoint anew on each call, so the same check works before and after a job.
  auto previous = [&] { return nlohmann::json::parse(s.api("/api/project/previous", body({{"id", song.ID}})).body); };

  // A first transcription replaces nothing.
  ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}})).status, 200);
  ASSERT_EQ(finishedJob(s.app).Stage, "done");
  // Null, and not an empty list, says that nothing has been replaced yet.
  EXPECT_TRUE(previous().at("lines").is_null());

  // Corrections saved, then transcribed again: they are the previous lines.
  const char* corrected =
      R"([{"start":1.5,"end":3,"text":"תוקן","trans":"fixed","check":true},{"start":4,"end":6,"text":"שתיים"}])";
  // The corrections go in as a user's save would send them. The second line has neither a
  // translation nor a mark, so the comparison below also shows that absent members stay absent.
  ASSERT_EQ(s.api("/api/project/save",
                  "{\"id\":\"" + song.ID + "\",\"lines\":" + std::string(corrected) + "}")
                .status,
            200);
  ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}})).status, 200);
  ASSERT_EQ(finishedJob(s.app).Stage, "done");
  EXPECT_EQ(previous().at("lines"), nlohmann::json::parse(corrected));
  // The mock's six lines have taken the place of the two corrected ones.
  EXPECT_NE(store::loadProject(song.ID)->Lines.size(), 2u);

  // Where the replaced lines cannot be kept, nothing is replaced: the job
  // fails and the song keeps its lines.
  std::string before = store::projectJSON(*store::loadProject(song.ID), 0);
  // A directory now stands where the temporary file for the previous lines would be written, so
  // that write fails, whatever the rights of the user running the test.
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(song.dir(), "previous.json.tmp")));
  ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}})).status, 200);
  shell::Job failed = finishedJob(s.app);
  EXPECT_EQ(failed.Stage, "error");
  EXPECT_EQ(failed.Error, "לא הצלחנו לשמור את התמלול");
  EXPECT_EQ(store::projectJSON(*store::loadProject(song.ID), 0), before);
  // The failed attempt must also leave the earlier previous lines as they were.
  EXPECT_EQ(previous().at("lines"), nlohmann::json::parse(corrected));

  auto refused = s.api("/api/project/previous", body({{"id", "../../etc"}}));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "not found\n");
}

TEST(TranscribeEndpoint, TitlesSavedWhileTheJobStoresItsLinesAllLast) {
  MockMode mock(false);
  FakeGemini fake;
  TestServer s;
  storeKey(s.app, "stored-key");
  store::Project song = makeSong("title 0");
  // The title of the latest save answered; a job that ends before the first
  // save of its round leaves the one of the round before.
  std::string title = "title 0";
  // Titles are saved one after another while each job runs, so that some save
  // lands between the job reading the song and writing it back.
  for (int round = 0; round < 15 && !HasFailure(); round++) {
    ASSERT_EQ(s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "en"}})).status, 200);
    // Written by the test and read by the saving thread, hence atomic. The title needs no lock,
    // because the test reads it only after the join.
    std::atomic<bool> ended{false};
    std::thread titles([&] {
      for (int n = 1; !ended; n++) {
        std::string next = "round " + std::to_string(n);
        auto r = s.api("/api/project/save", body({{"id", song.ID}, {"title", next}}));
        ASSERT_EQ(r.body, "true\n");
        // Only a save that has been answered counts as the latest.
        title = next;
      }
    });
    shell::Job job = finishedJob(s.app);
    // Raised and joined before the next ASSERT: a return with the thread still joinable would end
    // the whole test program.
    ended = true;
    titles.join();
    ASSERT_EQ(job.Stage, "done") << job.Error;
    auto p = store::loadProject(song.ID);
    ASSERT_TRUE(p.has_value());
    // A job that wrote back a song it had read earlier would bring back an older title here; a
    // title save doing the same would lose the job's two lines.
    EXPECT_EQ(p->Title, title) << "round " << round;
    EXPECT_EQ(p->Lines.size(), 2u) << "round " << round;
    // Each job starts from a song without lines, so that a lost write of its
    // lines shows.
    ASSERT_TRUE(store::updateProject(song.ID, [](store::Project& q) -> base::Status {
      q.Lines.clear();
      return {};
    }));
  }
}

TEST(TranscribeEndpoint, TheStoredWaveformMarksLinesAfterTheSoundEnds) {
  MockMode mock(true);
  TestServer s;
  store::Project song = makeSong("שיר");
  // Ten seconds of steady sound at 10 ms buckets: the canned song runs to 24 s.
  std::string peaks = "LYPK";
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  peaks += std::string("\1\0\x0a\0", 4);
  uint32_t n = 1000;
  // The count goes in with its lowest byte first: 1000 is 0x3e8, which gives e8 03 00 00.
  for (int k = 0; k < 4; k++) peaks += static_cast<char>(n >> (8 * k) & 0xff);
  // Each bucket is a low and a high value, and 1000 buckets of 10 ms make the ten seconds. The
  // braces build a string of exactly those two characters.
  for (uint32_t b = 0; b < n; b++) peaks += std::string{static_cast<char>(-80), static_cast<char>(80)};
  ASSERT_TRUE(store::savePeaks(song.ID, peaks).has_value());

  auto r = s.api("/api/transcribe", body({{"id", song.ID}, {"lang", "he"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(finishedJob(s.app).Stage, "done");
  auto p = store::loadProject(song.ID);
  ASSERT_TRUE(p.has_value());
  std::vector<bool> checks, late;
  for (const store::Line& l : p->Lines) {
    checks.push_back(l.Check);
    // The sound ends at 10 s, so exactly the lines that start after it should be marked.
    late.push_back(l.Start > 10);
  }
  EXPECT_EQ(checks, late);
  // Without at least one late line, the comparison above would pass with no marks at all.
  EXPECT_TRUE(late.back());
}
