/*
 * Checks how the client reads Gemini's answers, from the mapping of status and body to a user
 * message, through the helper for a single request, up to the paged model list. Apart from the
 * message table and the dead address, the tests go over HTTP to a FakeGemini whose answers are
 * scripted per kind of request and which can then be asked what it received. No call is handed the
 * fake: the client finds it through its base address, so the fake has to exist before a test's
 * first request.
 */
#include "gemini/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fake_gemini.h"
#include "support/scoped_env.h"

using Kind = FakeGemini::Kind;

namespace {

// Written out again here, so a changed wording in the client fails the tests. The connection
// message and the busy word are taken from the client's own constants instead.
const std::string kBadKey = "מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.";
const std::string kNoPermission =
    "אין הרשאה למפתח הזה. אולי הוא נמחק, או שצריך ליצור מפתח חדש ב-Google AI Studio.";
const std::string kNoModel = "המודל שנבחר לא זמין. בחרו מודל אחר בהגדרות.";
const std::string kQuota =
    "נגמרה המכסה החינמית לעכשיו. אפשר לנסות שוב בעוד דקה, מחר, או לבחור בהגדרות מודל אחר "
    "(Flash או Flash-Lite).";
const std::string kTooBig = "הקובץ גדול מדי.";
const std::string kBusy = "השרתים של Google עמוסים כרגע. נסו שוב בעוד כמה דקות.";
const std::string kNotUnderstood = "התשובה מ-Gemini לא הייתה מובנת";

// Code 400 and status "X" stay the same whatever HTTP status a test pairs with this body. The case
// of 429 with "Resource exhausted" expects the quota message, so the choice has to follow the HTTP
// status and not the code inside the body.
std::string errorBody(const std::string& message) {
  return nlohmann::json{{"error", {{"code", 400}, {"message", message}, {"status", "X"}}}}.dump();
}

std::string modelList(const std::vector<std::string>& names, const std::string& next = "") {
  nlohmann::json models = nlohmann::json::array();
  for (const auto& n : names) {
    // Each model offers generateContent, so one that is missing from a result was dropped for its
    // name. The "D " keeps displayName apart from name, which shows which of the two ended up in
    // Name.
    models.push_back({{"name", n},
                      {"displayName", "D " + n},
                      {"supportedGenerationMethods", {"countTokens", "generateContent"}}});
  }
  nlohmann::json v = {{"models", models}};
  // Without a token the page reads as the last one, and the listing ends there.
  if (!next.empty()) v["nextPageToken"] = next;
  return v.dump();
}

std::vector<std::string> ids(const std::vector<gemini::ModelInfo>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.ID);
  return out;
}

}  // namespace

TEST(ApiError, MessageTableInItsOrder) {
  // The body's wording decides for status 400: the tried spellings of "API key" give the bad-key
  // message, while 403 with "api key leaked" stays a matter of permission. Other 400 texts are
  // quoted between U+2068 and U+2069, which isolate the left-to-right English inside the Hebrew
  // sentence. Statuses with no message of their own, 201 and 302 among them, end in the generic
  // one with the number.
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {400, errorBody("API key not valid. Please pass a valid API key."), kBadKey},
      {400, errorBody("Bad API KEY given"), kBadKey},
      {400, errorBody("missing api_key"), kBadKey},
      {400, errorBody("Request contains an Invalid Argument."),
       "Gemini לא קיבל את הבקשה (\u2068Request contains an Invalid Argument.\u2069)"},
      {400, errorBody("The File abc is not in an ACTIVE state and usage is not allowed."),
       "הקובץ עוד לא מוכן אצל Google. נסו לתמלל שוב בעוד רגע (\u2068The File abc is not in an ACTIVE "
       "state and usage is not allowed.\u2069)"},
      {401, "", kNoPermission},
      {403, errorBody("api key leaked"), kNoPermission},
      {404, errorBody("models/x is not found"), kNoModel},
      {429, errorBody("Resource exhausted"), kQuota},
      {413, "", kTooBig},
      {500, "", kBusy},
      {503, errorBody("The model is overloaded."), kBusy},
      {504, "<html>gateway</html>", kBusy},
      {418, "", "שגיאה מ-Gemini (418)"},
      {418, "not json", "שגיאה מ-Gemini (418)"},
      {201, "", "שגיאה מ-Gemini (201)"},
      {302, R"({"error":{"message":""}})", "שגיאה מ-Gemini (302)"},
      {409, R"({"error":"flat text"})", "שגיאה מ-Gemini (409)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gemini::apiError(c.status, c.body).message, c.want) << c.status << " " << c.body;
  }
  // Only the busy message may hold the word that makes an attempt worth repeating.
  for (int status : {400, 401, 404, 413, 418, 429}) {
    std::string m = gemini::apiError(status, errorBody("api key")).message;
    EXPECT_EQ(m.find(gemini::kBusyWord), std::string::npos) << status;
  }
}

TEST(DoJSON, DecodesOnlyWhatCameWithStatus200) {
  FakeGemini fake;
  // One answer for each of the four calls below, used in this order; moving a call pairs it with
  // another answer.
  fake.script(Kind::kModels,
              {FakeGemini::json("not json"), FakeGemini::json("not json"),
               FakeGemini::json(R"({"ok":true})", 201), FakeGemini::error(503, "overloaded")});
  platform::HttpRequest req;
  req.url = gemini::baseURL() + "/v1beta/models";
  int decoded = 0;
  // Succeeds and counts whenever it runs, so the final zero shows that none of the answers got as
  // far as the decoder, the 201 with well-formed JSON included.
  auto decode = [&](const nlohmann::json&) { return ++decoded > 0; };

  auto withTarget = gemini::doJSON(req, decode);
  ASSERT_FALSE(withTarget.has_value());
  EXPECT_EQ(withTarget.error().message, kNotUnderstood);
  EXPECT_TRUE(gemini::doJSON(req, nullptr).has_value());  // the body is not looked at
  auto created = gemini::doJSON(req, decode);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message, "שגיאה מ-Gemini (201)");
  auto busy = gemini::doJSON(req, decode);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().message, kBusy);
  EXPECT_EQ(decoded, 0);
}

TEST(DoJSON, NoAnswerIsTheConnectionMessage) {
  // Loopback port 1 is expected to have no listener, so the connection fails and no HTTP status
  // arrives.
  ScopedEnv closed("GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:1");
  auto r = gemini::listModels("key");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, gemini::kNoAnswer);
}

TEST(ListModels, FiltersAndOrders) {
  FakeGemini fake;
  // The models of the first case offer generateContent and are refused by name. Filtering ignores
  // case but ranking does not: GEMINI-3.8-FLASH is kept, yet comes last, among the unknown ones
  // that follow the ranked ones in the order Gemini gave. The method name must match exactly too,
  // so "GenerateContent" does not qualify, nor does a model without the list.
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::string> want;
  } cases[] = {
      {"unfit models",
       modelList({"models/gemini-2.5-flash-preview-tts", "models/gemini-2.0-flash-live-001",
                  "models/gemini-embedding-001", "models/gemini-2.5-flash-image",
                  "models/gemma-3-27b-it", "models/gemini-2.5-native-audio",
                  "models/gemini-robotics-er", "models/gemini-computer-use",
                  "models/gemini-transcribe", "models/gemini-omni"}),
       {}},
      {"case kept, prefix optional",
       modelList({"models/Gemini-Test", "gemini-solo"}),
       {"Gemini-Test", "gemini-solo"}},
      {"preferred order first",
       modelList({"models/gemini-2.0-flash", "models/gemini-2.5-flash", "models/gemini-3.8-flash",
                  "models/gemini-2.0-flash-lite"}),
       {"gemini-3.8-flash", "gemini-2.5-flash", "gemini-2.0-flash", "gemini-2.0-flash-lite"}},
      {"all known ones in rank",
       modelList({"models/gemini-2.5-flash", "models/gemini-x", "models/gemini-3.5-flash-lite",
                  "models/gemini-2.5-pro", "models/gemini-3.6-flash",
                  "models/gemini-3.1-pro-preview", "models/GEMINI-3.8-FLASH",
                  "models/gemini-3.8-flash"}),
       {"gemini-3.8-flash", "gemini-3.1-pro-preview", "gemini-3.6-flash", "gemini-2.5-pro",
        "gemini-3.5-flash-lite", "gemini-2.5-flash", "gemini-x", "GEMINI-3.8-FLASH"}},
      {"methods without generateContent",
       R"({"models":[{"name":"models/gemini-a","supportedGenerationMethods":["embedContent"]},)"
       R"({"name":"models/gemini-b","supportedGenerationMethods":["GenerateContent"]},)"
       R"({"name":"models/gemini-c"}]})",
       {}},
      {"no models at all", "{}", {}},
  };
  for (const auto& c : cases) {
    fake.script(Kind::kModels, {FakeGemini::json(c.answer)});
    auto got = gemini::listModels("k");
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().message;
    EXPECT_EQ(ids(*got), c.want) << c.what;
  }
  fake.script(Kind::kModels, {FakeGemini::json(modelList({"models/gemini-solo"}))});
  auto one = gemini::listModels("k");
  ASSERT_TRUE(one.has_value());
  // The prefix is cut from ID alone; Name is the displayName as sent.
  EXPECT_EQ(one->at(0).Name, "D models/gemini-solo");

  // One field of the wrong type fails the whole list rather than dropping that model.
  fake.script(Kind::kModels,
              {FakeGemini::json(R"({"models":[{"name":"models/gemini-a","displayName":7}]})")});
  auto wrong = gemini::listModels("k");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, kNotUnderstood);
}

TEST(ListModels, PagesWithTheKeyInTheHeaderOnly) {
  FakeGemini fake;
  fake.script(Kind::kModels, {FakeGemini::json(modelList({"models/gemini-a"}, "p2/x=")),
                              FakeGemini::json(modelList({"models/gemini-3.8-flash"}))});
  auto got = gemini::listModels("the-key");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // The ranked model arrives on the second page and still comes first, so the sorting has to cover
  // the pages together.
  EXPECT_EQ(ids(*got), (std::vector<std::string>{"gemini-3.8-flash", "gemini-a"}));
  auto reqs = fake.requests(Kind::kModels);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/v1beta/models?pageSize=200");
  EXPECT_EQ(reqs[1].target, "/v1beta/models?pageSize=200&pageToken=p2/x=");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("x-goog-api-key"), "the-key");
    EXPECT_EQ(r.target.find("the-key"), std::string::npos);
  }
}

TEST(ListModels, StopsAfterTenPagesAndFailsOnAnyPage) {
  FakeGemini fake;
  // This single answer serves all the requests, and its token promises yet another page, so the
  // limit of ten is what ends the loop. The ten entries in the result are the same model: repeats
  // are not removed.
  fake.script(Kind::kModels, {FakeGemini::json(modelList({"models/gemini-a"}, "more"))});
  auto ten = gemini::listModels("k");
  ASSERT_TRUE(ten.has_value());
  EXPECT_EQ(ten->size(), 10u);
  EXPECT_EQ(fake.requests(Kind::kModels).size(), 10u);

  // Later calls reach this fake although the first still exists. The good first page is given up
  // when the second fails: the caller gets the error, not a partial list.
  FakeGemini second;
  second.script(Kind::kModels, {FakeGemini::json(modelList({"models/gemini-a"}, "more")),
                                FakeGemini::error(403, "denied")});
  auto failed = gemini::listModels("k");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, kNoPermission);
  EXPECT_EQ(second.requests(Kind::kModels).size(), 2u);
}
