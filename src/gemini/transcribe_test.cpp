/*
 * Runs transcribe end to end against a fake Gemini server, and calls parseResult and tidy directly
 * with text and lines. Song gathers what one run needs and records the stages and waits, so
 * retries are checked by their planned lengths and take no real waiting. Tables of cases build a
 * new Song for each entry where transcribe is called, which keeps scripted answers and recorded
 * requests apart. Expected user messages are spelled out in full, so a change of wording in the
 * code must be made here too.
 */
#include "gemini/transcribe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "support/fake_gemini.h"
#include "support/prompts.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

using Kind = FakeGemini::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Files of 14 MiB or more are uploaded first; smaller ones go inline.
constexpr uint64_t kInlineLimit = 14 * 1048576;

const std::string kBusy = "השרתים של Google עמוסים כרגע. נסו שוב בעוד כמה דקות.";
const std::string kNothing = "Gemini לא החזיר תמלול לקובץ הזה";
const std::string kInvalid = "התמלול שהתקבל לא היה תקין. נסו שוב.";
// Same text as gemini::kNoWords in the header but a separate copy; the two must change together.
const std::string kNoWords = "לא נמצאו מילים בשיר. אולי זה קטע בלי שירה?";

// Without a call to song() there is no media file, which the missing-file and mock tests rely on.
struct Song {
  TempHome home;
  FakeGemini fake;
  std::vector<std::string> stages;
  std::vector<milliseconds> sleeps;
  gemini::Request req{.Lang = "en"};

  std::string song(uint64_t size) {
    std::string data(size, '\0');
    // 31 is odd, so 256 consecutive bytes hold each byte value once: 0, 31, 62 and so on, with
    // byte 9 at 279 - 256 = 23. Zero bytes and values above 127 are thus included, which handling
    // the media as text would damage.
    for (uint64_t i = 0; i < size; i++) data[i] = static_cast<char>(i * 31 % 256);
    writeTestFile(home / "song.mp3", data);
    return data;
  }
  std::expected<gemini::Result, base::Error> transcribe() {
    return gemini::transcribe(
        "KEY", home / "song.mp3", "audio/mpeg",
        [this](const std::string& s) { stages.push_back(s); }, req,
        [this](milliseconds d) { sleeps.push_back(d); });
  }
};

std::vector<std::string> texts(const gemini::Result& r) {
  std::vector<std::string> out;
  for (const auto& l : r.Lines) out.push_back(l.Text);
  return out;
}

}  // namespace

TEST(Transcribe, SmallFileGoesInline) {
  Song run;
  // One byte below the limit. The 14,680,063 bytes fill 74 read chunks of 196,608 and leave
  // 131,071, one more than a multiple of three, so both the joining of many pieces and the padding
  // at the end are exercised.
  std::string data = run.song(kInlineLimit - 1);
  run.req = {.Lang = "he", .Translate = true, .Lyrics = "שורה"};
  auto r = run.transcribe();
  // gtest evaluates the streamed part just when the assertion fails, so r.error() is not called on
  // a result that holds a value.
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(texts(*r), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r->Language, "en");
  EXPECT_EQ(run.stages, (std::vector<std::string>{"transcribing"}));
  EXPECT_TRUE(run.fake.requests(Kind::kStart).empty());

  auto gen = run.fake.requests(Kind::kGenerate);
  ASSERT_EQ(gen.size(), 1u);
  EXPECT_EQ(gen[0].target, "/v1beta/models/gemini-3.8-flash:generateContent");
  EXPECT_EQ(gen[0].header("x-goog-api-key"), "KEY");
  EXPECT_EQ(gen[0].header("Content-Type"), "application/json");
  auto body = nlohmann::json::parse(gen[0].body);
  const auto& content = body.at("contents");
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(content[0].at("role"), "user");
  const auto& parts = content[0].at("parts");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].at("inline_data").at("mime_type"), "audio/mpeg");
  auto sent = base::base64::decode(parts[0].at("inline_data").at("data").get<std::string>());
  // A plain truth check keeps gtest from printing two strings of about 14 MiB when they differ.
  EXPECT_TRUE(sent == data);
  // The lyrics' rule and block, then the translation's rule, before the last sentence.
  std::string prompt = plainPrompt("Hebrew");
  // If the prompt lost this sentence, find would give npos and insert would throw, so the test
  // would fail here rather than compare a wrong text.
  prompt.insert(prompt.find("Return JSON only"),
                "- The correct lyrics are given below. Use exactly these words and their order, "
                "and only find when each line is sung. Split long lines if needed.\n"
                "LYRICS:\nשורה\nEND OF LYRICS\n"
                "- Also translate each line into natural, respectful Hebrew in the field trans. If "
                "a line is already in Hebrew, leave trans empty.\n");
  EXPECT_EQ(parts[1].at("text"), prompt);
  // Compared as parsed JSON, so spacing and member order in the constant are free, while a missing
  // or extra member fails.
  EXPECT_EQ(body.at("generationConfig"), nlohmann::json::parse(R"({
    "responseMimeType": "application/json",
    "temperature": 0.2,
    "responseSchema": {
      "type": "OBJECT",
      "properties": {
        "language": {"type": "STRING"},
        "lines": {"type": "ARRAY", "items": {
          "type": "OBJECT",
          "properties": {"start": {"type": "NUMBER"}, "end": {"type": "NUMBER"},
                         "text": {"type": "STRING"}, "trans": {"type": "STRING"}},
          "required": ["start", "end", "text"]}}},
      "required": ["lines"]}})"));
  EXPECT_EQ(body.size(), 2u);  // nothing else is sent
}

TEST(Transcribe, FileOfTheLimitIsUploadedFirst) {
  Song run;
  // Exactly 14,680,064 bytes: transcribe compares with >=, so this is the smallest file that is
  // uploaded.
  std::string data = run.song(kInlineLimit);
  run.req.Model = "gemini-2.5-pro";
  auto r = run.transcribe();
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(run.stages, (std::vector<std::string>{"uploading", "processing", "transcribing"}));
  auto up = run.fake.requests(Kind::kUpload);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].hash, FakeGemini::hashOf(data));

  auto gen = run.fake.requests(Kind::kGenerate);
  ASSERT_EQ(gen.size(), 1u);
  EXPECT_EQ(gen[0].target, "/v1beta/models/gemini-2.5-pro:generateContent");
  auto parts = nlohmann::json::parse(gen[0].body).at("contents")[0].at("parts");
  EXPECT_EQ(parts[0], (nlohmann::json{{"file_data",
                                       {{"mime_type", "audio/mpeg"},
                                        {"file_uri", run.fake.base() + "/v1beta/files/fake1"}}}}));
}

TEST(Transcribe, TriesAgainOnlyWhileGoogleIsBusy) {
  const std::string quota =
      "נגמרה המכסה החינמית לעכשיו. אפשר לנסות שוב בעוד דקה, מחר, או לבחור בהגדרות מודל אחר "
      "(Flash או Flash-Lite).";
  // In the first case a fourth answer stands ready, so a loop that ran once too often would show
  // as four requests and another result. 429 and 400 must end the run after one request and no
  // sleep, although a further answer is scripted.
  struct Case {
    const char* what;
    std::vector<FakeAnswer> answers;
    size_t requests;
    std::vector<milliseconds> sleeps;
    std::string error;  // empty: success
  } cases[] = {
      {"busy three times",
       {FakeGemini::error(503, "overloaded"), FakeGemini::error(503, "overloaded"),
        FakeGemini::error(503, "overloaded"), FakeGemini::generated({"{}"})},
       3,
       {seconds(5), seconds(10)},
       kBusy},
      {"busy, then an answer",
       {FakeGemini::error(503, ""),
        FakeGemini::generated({R"({"lines":[{"start":1,"end":2,"text":"x"}]})"})},
       2,
       {seconds(5)},
       ""},
      {"quota", {FakeGemini::error(429, "exhausted"), FakeGemini::generated({"{}"})}, 1, {}, quota},
      {"bad request",
       {FakeGemini::error(400, "bad"), FakeGemini::generated({"{}"})},
       1,
       {},
       "Gemini לא קיבל את הבקשה (\u2068bad\u2069)"},
  };
  for (const auto& c : cases) {
    Song run;
    run.song(1000);
    run.fake.script(Kind::kGenerate, c.answers);
    auto r = run.transcribe();
    auto gen = run.fake.requests(Kind::kGenerate);
    EXPECT_EQ(gen.size(), c.requests) << c.what;
    EXPECT_EQ(run.sleeps, c.sleeps) << c.what;
    EXPECT_EQ(run.stages, (std::vector<std::string>{"transcribing"})) << c.what;
    // Equal hashes show that a retry sent the same body as the first attempt.
    for (const auto& g : gen) EXPECT_EQ(g.hash, gen[0].hash) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
    }
  }
}

TEST(Transcribe, ReadsTheFirstCandidateWithoutThoughts) {
  const std::string lines = R"({"lines":[{"start":1,"end":2,"text":"sung"}]})";
  const std::string thought = R"({"lines":[{"start":1,"end":2,"text":"thought"}]})";
  // nlohmann makes an object of a brace list whose elements are all pairs starting with a string,
  // and an array of other lists; the extra brace level is what makes candidates and parts lists.
  nlohmann::json twoCandidates = {{"candidates",
                                   {{{"content", {{"parts", {{{"text", lines}}}}}}},
                                    {{"content", {{"parts", {{{"text", thought}}}}}}}}}};
  // The cut after 10 characters falls right behind {"lines":[, so neither piece is valid JSON and
  // the case passes just when the two are joined in order. The thought part is valid JSON itself
  // and would spoil the text if it were added.
  nlohmann::json withThought = {{"candidates",
                                 {{{"content",
                                    {{"parts",
                                      {{{"text", thought}, {"thought", true}},
                                       {{"text", lines.substr(0, 10)}},
                                       {{"text", lines.substr(10)}, {"thought", false}}}}}}}}}};
  // Three failures are told apart: a block reason or no candidate gives kNothing, a candidate
  // without text reaches parseResult and gives kInvalid, and a member of the wrong type fails
  // while the response is read.
  struct Case {
    const char* what;
    std::string answer;
    std::string error;
  } cases[] = {
      {"thought part left out, parts joined", withThought.dump(), ""},
      {"first candidate only", twoCandidates.dump(), ""},
      {"blocked", R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"}})", kNothing},
      {"blocked with candidates",
       R"({"promptFeedback":{"blockReason":"OTHER"},"candidates":[{"content":{"parts":[{"text":")" +
           std::string("{}") + R"("}]}}]})",
       kNothing},
      {"no candidates", R"({"candidates":[]})", kNothing},
      {"empty answer", "{}", kNothing},
      {"candidate without parts", R"({"candidates":[{"finishReason":"MAX_TOKENS"}]})", kInvalid},
      {"thought of the wrong type",
       R"({"candidates":[{"content":{"parts":[{"text":"{}","thought":"yes"}]}}]})",
       "התשובה מ-Gemini לא הייתה מובנת"},
  };
  for (const auto& c : cases) {
    Song run;
    run.song(10);
    run.fake.script(Kind::kGenerate, {FakeGemini::json(c.answer)});
    auto r = run.transcribe();
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
      EXPECT_EQ(texts(*r), (std::vector<std::string>{"sung"})) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
    }
  }
}

// The file is looked up before a stage is reported or a request is built, so both records must
// stay empty.
TEST(Transcribe, MissingFileSendsNothing) {
  Song run;
  auto r = run.transcribe();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "הקובץ לא נמצא");
  EXPECT_TRUE(run.fake.requests().empty());
  EXPECT_TRUE(run.stages.empty());
}

TEST(ParseResult, UnwrapsAndDecodes) {
  const std::string obj = R"({"language":"he","lines":[{"start":1.25,"end":2,"text":"a"}]})";
  // Words before the object are accepted but words after it are not; a closing fence is the
  // exception.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"fenced", "```json\n" + obj + "\n```", true},
      {"fenced without a name", "  ```\n" + obj + "\n```\n", true},
      {"words before", "Here are the lyrics: " + obj, true},
      {"member names in other cases",
       R"({"LANGUAGE":"he","Lines":[{"START":1.25,"End":2,"TEXT":"a","trans":null}]})", true},
      {"unknown members",
       R"({"language":"he","x":[1],"lines":[{"start":1.25,"end":2,"text":"a","y":{}}]})", true},
      {"words after", obj + " done", false},
      {"time as text", R"({"lines":[{"start":"1.25","end":2,"text":"a"}]})", false},
      {"text as a number", R"({"lines":[{"start":1,"end":2,"text":5}]})", false},
      {"lines not a list", R"({"lines":{"start":1}})", false},
      {"no JSON", "I cannot hear any lyrics.", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    auto r = gemini::parseResult(c.text);
    if (c.ok) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
      EXPECT_EQ(r->Language, "he") << c.what;
      ASSERT_EQ(r->Lines.size(), 1u) << c.what;
      EXPECT_EQ(r->Lines[0].Start, 1.25) << c.what;
      EXPECT_EQ(r->Lines[0].Text, "a") << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message, kInvalid) << c.what;
    }
  }
  // Valid JSON without lines is not a broken answer: it parses, then fails in the clean-up as a
  // song without words, hence the other message.
  auto none = gemini::parseResult(R"({"language":"he"})");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, kNoWords);
}

TEST(Tidy, KeepsSortsAndMendsLines) {
  // In the first case b ends before it starts, so its end becomes 5 + 3 = 8; a is cut from 9 to 5,
  // where b begins; c starts below zero and the blank line has no words, so both go. In the
  // second, the cut to the next start leaves the first line with no length, 10 to 10, which is
  // allowed.
  struct Case {
    const char* what;
    std::vector<store::Line> in, out;
  } cases[] = {
      {"dropped, sorted, ends mended",
       {{5, 4, "b"}, {2, 9, "a"}, {-1, 3, "c"}, {7, 8, "   "}},
       {{2, 5, "a"}, {5, 8, "b"}}},
      {"equal starts keep their order",
       {{10, 12, "first"}, {10, 11, "second"}},
       {{10, 10, "first"}, {10, 11, "second"}}},
      {"a last line without length", {{0, 0, "x"}}, {{0, 3, "x"}}},
      {"trimmed, decimals kept",
       {{1.234, 99999.5, " \u00a0word\t", "  תרגום \n"}},
       {{1.234, 99999.5, "word", "תרגום"}}},
  };
  for (const auto& c : cases) {
    gemini::Result r{"en", c.in};
    ASSERT_TRUE(gemini::tidy(r).has_value()) << c.what;
    ASSERT_EQ(r.Lines.size(), c.out.size()) << c.what;
    for (size_t i = 0; i < c.out.size(); i++) {
      EXPECT_EQ(r.Lines[i].Start, c.out[i].Start) << c.what << " " << i;
      EXPECT_EQ(r.Lines[i].End, c.out[i].End) << c.what << " " << i;
      EXPECT_EQ(r.Lines[i].Text, c.out[i].Text) << c.what << " " << i;
      EXPECT_EQ(r.Lines[i].Trans, c.out[i].Trans) << c.what << " " << i;
    }
  }
  gemini::Result empty{"en", {{1, 2, " "}, {-0.5, 2, "x"}}};
  auto st = gemini::tidy(empty);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, kNoWords);
  // tidy drops the lines before it fails, so the caller's Result is changed on failure too.
  EXPECT_TRUE(empty.Lines.empty());
}

TEST(MockResult, CannedSongsWithoutNetworkOrFile) {
  struct Case {
    std::string lang;
    bool translate;
    bool hebrew;
  } cases[] = {{"he", false, true}, {"yi", false, false}, {"en", true, false}, {"", true, false}};
  ScopedEnv mock("TRANSCRIBE_MOCK", "1");
  for (const auto& c : cases) {
    Song run;
    run.req = {.Lang = c.lang, .Translate = c.translate};
    auto r = run.transcribe();  // there is no song file
    ASSERT_TRUE(r.has_value()) << c.lang;
    EXPECT_TRUE(run.fake.requests().empty());
    EXPECT_EQ(run.stages, (std::vector<std::string>{"uploading", "transcribing"}));
    EXPECT_EQ(run.sleeps, (std::vector<milliseconds>{milliseconds(600), milliseconds(900)}));
    EXPECT_EQ(r->Language, c.lang);
    ASSERT_EQ(r->Lines.size(), 6u);
    const double starts[] = {1.0, 4.5, 8.6, 12.4, 16.4, 20.3};
    const double ends[] = {4.5, 8.2, 12.4, 16.0, 20.3, 24.0};
    for (int i = 0; i < 6; i++) {
      const store::Line& l = r->Lines[i];
      EXPECT_EQ(l.Start, starts[i]);
      EXPECT_EQ(l.End, ends[i]);
      // Hebrew letters, U+05D0 to U+05EA, start with the byte 0xD7 in UTF-8. The cast is needed
      // where char is signed, since the byte would then read as -41 and not match.
      bool hebrewText = static_cast<unsigned char>(l.Text[0]) == 0xD7;
      EXPECT_EQ(hebrewText, c.hebrew) << l.Text;
      bool wantTrans = c.translate && !c.hebrew;
      EXPECT_EQ(!l.Trans.empty(), wantTrans) << l.Text;
      if (wantTrans) {
        EXPECT_EQ(static_cast<unsigned char>(l.Trans[0]), 0xD7) << l.Trans;
      }
    }
    // The canned songs repeat their first two lines at the end, so equal text at different times
    // occurs in mock mode.
    EXPECT_EQ(r->Lines[4].Text, r->Lines[0].Text);
    EXPECT_EQ(r->Lines[5].Text, r->Lines[1].Text);
  }
}
