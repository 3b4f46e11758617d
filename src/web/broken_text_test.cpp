// Text that is not well-formed Unicode inside a JSON string (a lone surrogate
// escape, a byte that starts no UTF-8 sequence) is read with U+FFFD in its
// place wherever JSON comes in, so that a song holding such a character can
// still be saved and a model answer holding one still gives lines.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "shell/settings_record.h"
#include "store/project.h"
#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_server.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

// What a JSON string holds between its quotes, as sent.
struct Broken {
  std::string what, text;
};
const Broken kBroken[] = {
    {"lone high surrogate", "a\\ud800b"},
    {"lone low surrogate", "a\\udc00b"},
    {"raw 0xFF byte", "a\xFF" "b"},
};

store::Project saveSong() {
  store::Project p;
  p.ID = shell::newID();
  p.Title = "song";
  p.File = "song.mp3";
  p.Mime = "audio/mpeg";
  p.Created = 1700000000;
  writeTestFile(p.path(), "ID3x");
  EXPECT_TRUE(p.save());
  return p;
}

// A generateContent answer whose text part is the model's JSON with `text` as
// its one line's text. With `inModelText` the text stands inside the model's
// own JSON (its backslashes escaped once more for the answer around it);
// otherwise it is part of the answer's JSON itself.
std::string answerWith(std::string text, bool inModelText) {
  if (inModelText) {
    std::string doubled;
    for (char c : text) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    text = doubled;
  }
  return R"({"candidates":[{"content":{"parts":[{"text":"{\"lines\":[{\"start\":1,)"
         R"(\"end\":2,\"text\":\")" +
         text + R"(\"}]}"}],"role":"model"},"finishReason":"STOP"}]})";
}

// The one line of the song once the job has ended, or the job's error.
std::string transcribedLine(TestServer& s, const std::string& id) {
  for (int i = 0; i < 500; i++) {
    {
      std::lock_guard lock(s.app.mu);
      if (s.app.job && !s.app.job->running()) {
        if (s.app.job->Stage == "error") return "error: " + s.app.job->Error;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto p = store::loadProject(id);
  if (!p || p->Lines.size() != 1) return "no line";
  return p->Lines[0].Text;
}

}  // namespace

TEST(BrokenText, ReadAsReplacementCharacterInSavesSettingsAndGeminiAnswers) {
  ScopedEnv noMock("TRANSCRIBE_MOCK", nullptr);
  FakeGemini fake;
  for (const Broken& b : kBroken) {
    SCOPED_TRACE(b.what);
    const std::string want = "a" + kFFFD + "b";
    const std::string quoted = "\"" + b.text + "\"";
    TestServer s;

    // A song's title and lines.
    store::Project song = saveSong();
    auto saved = s.api("/api/project/save", R"({"id":")" + song.ID + R"(","title":)" + quoted +
                                                R"(,"lines":[{"start":1,"end":2,"text":)" +
                                                quoted + R"(,"trans":)" + quoted + "}]}");
    ASSERT_EQ(saved.status, 200) << saved.body;
    auto stored = store::loadProject(song.ID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Title, want);
    ASSERT_EQ(stored->Lines.size(), 1u);
    EXPECT_EQ(stored->Lines[0].Text, want);
    EXPECT_EQ(stored->Lines[0].Trans, want);

    // The settings: the model, and the page's options kept as JSON text.
    auto model = s.api("/api/settings", R"({"model":)" + quoted + "}");
    ASSERT_EQ(model.status, 200) << model.body;
    auto options = s.api("/api/options", R"({"note":)" + quoted + "}");
    ASSERT_EQ(options.status, 200) << options.body;
    std::string text = readTestFile(shell::settingsPath());
    EXPECT_EQ(text.find("\\ud"), std::string::npos) << text;
    EXPECT_EQ(text.find('\xFF'), std::string::npos) << text;
    shell::Settings file = shell::loadSettings();
    EXPECT_EQ(file.Model, want);
    EXPECT_EQ(file.Options, nlohmann::json({{"note", want}}).dump());
    auto state = nlohmann::json::parse(s.api("/api/state").body);
    EXPECT_EQ(state["model"], want);
    EXPECT_EQ(state["options"]["note"], want);

    // Gemini's answer, and the model's text inside it.
    {
      std::lock_guard lock(s.app.mu);
      s.app.settings.Key = "plain:" + base::base64::encode("key");
      s.app.settings.Model.clear();
    }
    for (bool inModelText : {false, true}) {
      SCOPED_TRACE(inModelText ? "in the model's text" : "in the answer");
      fake.script(FakeGemini::Kind::kGenerate, {FakeGemini::json(answerWith(b.text, inModelText))});
      auto started = s.api("/api/transcribe", R"({"id":")" + song.ID + R"(","lang":"en"})");
      ASSERT_EQ(started.status, 200) << started.body;
      EXPECT_EQ(transcribedLine(s, song.ID), want);
    }
  }
}
