// Word times asked of the model: what the request carries, and which of the
// model's times are kept.
#include "store/word_times.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gemini/transcribe.h"
#include "support/fake_gemini.h"
#include "support/prompts.h"
#include "support/temp_home.h"

using Kind = FakeGemini::Kind;

namespace {

// Kept as text rather than parsed JSON, so that the order of the keys is compared too. The last
// two braces close generationConfig and the whole body, which makes this the end of what is sent.
const std::string kPlainConfig =
    R"("generationConfig":{"responseMimeType":"application/json","responseSchema":{"type":"OBJECT",)"
    R"("properties":{"language":{"type":"STRING"},"lines":{"type":"ARRAY","items":)"
    R"({"type":"OBJECT","properties":{"start":{"type":"NUMBER"},"end":{"type":"NUMBER"},)"
    R"("text":{"type":"STRING"},"trans":{"type":"STRING"}},"required":["start","end","text"]}}},)"
    R"("required":["lines"]},"temperature":0.2}})";

// Starts with its dash and ends with its newline, so it can be inserted whole between two lines of
// the prompt.
const std::string kWordRule =
    "- Also list the words of each line in the field words, in order and exactly as written in "
    "text, each with the second it begins (start, with two decimals). The first word begins at "
    "the line's start.\n";

// Transcribes a small inline file with the model answering `text`; yields
// the result and the body that was sent.
struct WordRun {
  TempHome home;
  FakeGemini fake;
  // Stays empty when the call fails before a request is sent.
  std::string body;

  std::expected<gemini::Result, base::Error> transcribe(const gemini::Request& req,
                                                        const std::string& text) {
    writeTestFile(home / "song.mp3", "abc");
    // A brace list of name and value pairs becomes an object, and one more pair of braces around
    // it an array of one: {"candidates":[{"content":{"parts":[{"text":...}]}}]}. The model's
    // answer travels as a string inside this JSON, and dump() escapes its quotes.
    nlohmann::json answer = {{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}};
    fake.script(Kind::kGenerate, {FakeGemini::json(answer.dump())});
    auto r = gemini::transcribe(
        "KEY", home / "song.mp3", "audio/mpeg", [](const std::string&) {}, req,
        [](std::chrono::milliseconds) {});
    auto sent = fake.requests(Kind::kGenerate);
    if (!sent.empty()) body = sent.back().body;
    return r;
  }
};

// Has no word list, yet the call with Words on succeeds too, so both runs can share it and differ
// only in the request.
const std::string kAnswer = R"({"lines":[{"start":1,"end":3,"text":"hello there"}]})";

}  // namespace

TEST(WordTimesRequest, OffSendsTodaysRequestAndOnAddsTheRuleAndTheSchema) {
  WordRun off;
  ASSERT_TRUE(off.transcribe({.Lang = "en", .Words = false}, kAnswer));
  EXPECT_TRUE(off.body.ends_with("," + kPlainConfig)) << off.body.substr(off.body.size() - 600);
  auto offBody = nlohmann::json::parse(off.body);
  std::string offPrompt = offBody["contents"][0]["parts"][1]["text"];
  EXPECT_EQ(offPrompt, plainPrompt("English"));
  // Looked for separately, because the comparison above would still pass if plainPrompt() held the
  // rule as well.
  EXPECT_EQ(offPrompt.find("field words"), std::string::npos);

  WordRun on;
  ASSERT_TRUE(on.transcribe({.Lang = "en", .Words = true}, kAnswer));
  auto onBody = nlohmann::json::parse(on.body);
  std::string onPrompt = onBody["contents"][0]["parts"][1]["text"];
  // One rule more, after the rules about lines and times; nothing else changes.
  std::string want = offPrompt;
  want.insert(want.find("Return JSON only"), kWordRule);
  EXPECT_EQ(onPrompt, want);
  const auto& line = onBody["generationConfig"]["responseSchema"]["properties"]["lines"]["items"];
  EXPECT_EQ(line["properties"]["words"], nlohmann::json::parse(R"({"type":"ARRAY","items":{
      "type":"OBJECT","properties":{"text":{"type":"STRING"},"start":{"type":"NUMBER"}},
      "required":["text","start"]}})"));
  // With Words on, "words" becomes a required field of each line; the plain schema neither
  // requires nor names it.
  EXPECT_EQ(line["required"], nlohmann::json::parse(R"(["start","end","text","words"])"));
  // Apart from the line's schema and the prompt, the two bodies are the same.
  onBody["generationConfig"]["responseSchema"]["properties"]["lines"]["items"] =
      offBody["generationConfig"]["responseSchema"]["properties"]["lines"]["items"];
  // With both expected differences overwritten by the plain run's values, one comparison covers
  // the rest of the body, temperature included.
  onBody["contents"][0]["parts"][1]["text"] = offPrompt;
  EXPECT_EQ(onBody, offBody);
}

TEST(WordTimesRequest, WithLyricsAndTranslationTheRuleStaysAmongTheRules) {
  std::string p =
      gemini::buildPrompt({.Lang = "en", .Translate = true, .Lyrics = "a b", .Words = true});
  size_t rule = p.find(kWordRule);
  ASSERT_NE(rule, std::string::npos);
  EXPECT_LT(rule, p.find("- The correct lyrics"));
  // The rule must come directly after the one that gives repeated or separate lines their own
  // times, with nothing between them.
  EXPECT_TRUE(p.substr(0, rule).ends_with("each with its own time.\n"));
}

// A word list is taken whole or not at all: one bad entry sends the entire line to the estimate.
// The first word must begin at the line's start (10.2 is refused for 10), times must not fall (12
// then 11), and the limit is the next line's start, not the line's own end: 14 is kept although
// the line ends at 13, and 14.5 is refused.
TEST(ModelWordTimes, KeptWhenTheyAreTheLinesWordsAndFitElseEstimatedAndMarked) {
  // The line runs from 10 to 13 (the next line begins at 14).
  auto answer = [](const std::string& words) {
    // The words go in as raw JSON, so that a case can also give an object or null in place of a
    // list.
    return R"({"lines":[{"start":10,"end":13,"text":"Hello, my friend","words":)" + words +
           R"(},{"start":14,"end":16,"text":"next","words":[{"text":"next","start":14}]}]})";
  };
  // Taken from the store's own function, so the cases check that the fallback is used without
  // fixing its numbers here.
  const std::vector<double> estimate = store::estimateWordTimes("Hello, my friend", 10, 13);
  struct Case {
    const char* what;
    std::string words;
    std::vector<double> times;  // the line's word times afterwards
    bool check;
  } cases[] = {
      {"the line's words",
       R"([{"text":"Hello,","start":10},{"text":"my","start":10.8},)"
       R"({"text":"friend","start":11.25}])",
       {10, 10.8, 11.25},
       false},
      {"case and punctuation aside",
       R"([{"text":"hello","start":10},{"text":"MY","start":11},)"
       R"({"text":" friend ","start":12}])",
       {10, 11, 12},
       false},
      {"up to the next line's start",
       R"([{"text":"Hello,","start":10},{"text":"my","start":12},)"
       R"({"text":"friend","start":14}])",
       {10, 12, 14},
       false},
      {"a word missing", R"([{"text":"Hello,","start":10},{"text":"friend","start":11}])", estimate,
       true},
      {"another word",
       R"([{"text":"Hello,","start":10},{"text":"dear","start":10.5},)"
       R"({"text":"friend","start":11}])",
       estimate, true},
      {"out of order",
       R"([{"text":"my","start":10},{"text":"Hello,","start":10.5},)"
       R"({"text":"friend","start":11}])",
       estimate, true},
      {"first word not at the start",
       R"([{"text":"Hello,","start":10.2},{"text":"my","start":11},)"
       R"({"text":"friend","start":12}])",
       estimate, true},
      {"going backwards",
       R"([{"text":"Hello,","start":10},{"text":"my","start":12},)"
       R"({"text":"friend","start":11}])",
       estimate, true},
      {"past the next line's start",
       R"([{"text":"Hello,","start":10},{"text":"my","start":11},)"
       R"({"text":"friend","start":14.5}])",
       estimate, true},
      {"a time as text",
       R"([{"text":"Hello,","start":10},{"text":"my","start":"11"},)"
       R"({"text":"friend","start":12}])",
       estimate, true},
      {"words not a list", R"({"text":"Hello,"})", estimate, true},
      {"no words", "null", estimate, true},
  };
  for (const auto& c : cases) {
    WordRun run;
    auto r = run.transcribe({.Lang = "en", .Words = true}, answer(c.words));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message;
    ASSERT_EQ(r->Lines.size(), 2u) << c.what;
    EXPECT_EQ(r->Lines[0].Words, c.times) << c.what;
    // The mark tells estimated times from the model's own. A null list is marked as well, because
    // words were asked for.
    EXPECT_EQ(r->Lines[0].Check, c.check) << c.what;
    // The other line's words were right all along.
    EXPECT_EQ(r->Lines[1].Words, std::vector<double>{14}) << c.what;
    // Each line is judged by itself: a refused list in the first leaves the second's times and
    // mark alone.
    EXPECT_FALSE(r->Lines[1].Check) << c.what;
  }
}

// The list sent here would pass the checks, but Words is off by default. It is ignored without
// marking the line, since nothing asked for is lacking.
TEST(ModelWordTimes, NotReadWhenNotAskedFor) {
  WordRun run;
  auto r = run.transcribe(
      {.Lang = "en"},
      R"({"lines":[{"start":1,"end":3,"text":"a b","words":[{"text":"a","start":1},{"text":"b","start":2}]}]})");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(r->Lines[0].Words.empty());
  EXPECT_FALSE(r->Lines[0].Check);
}

TEST(ModelWordTimes, TimesAreCheckedAfterTheCleanUp) {
  // The model's lines come out of order, the first with an end past the
  // second's start; once sorted and mended, the words that ran past the
  // next line are estimated.
  WordRun run;
  // Sorting puts "a z" first and cuts its end from 7 to 5, the start of "b c". Its "z" at 6 is
  // then too late. Judged before the clean-up, "a z" would have been the last line, with 6 inside
  // its end of 7, and the time would have been kept.
  auto r = run.transcribe({.Lang = "en", .Words = true}, R"({"lines":[
      {"start":5,"end":9,"text":"b c","words":[{"text":"b","start":5},{"text":"c","start":6}]},
      {"start":1,"end":7,"text":"a z","words":[{"text":"a","start":1},{"text":"z","start":6}]}]})");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->Lines.size(), 2u);
  EXPECT_EQ(r->Lines[0].Text, "a z");
  EXPECT_EQ(r->Lines[0].End, 5);
  // The estimate spans the mended line, 1 to 5, not the 1 to 7 the model gave.
  EXPECT_EQ(r->Lines[0].Words, store::estimateWordTimes("a z", 1, 5));
  EXPECT_TRUE(r->Lines[0].Check);
  // "b c" is now the last line; its words at 5 and 6 lie within 5 to 9 and are kept.
  EXPECT_EQ(r->Lines[1].Words, (std::vector<double>{5, 6}));
  EXPECT_FALSE(r->Lines[1].Check);
}
