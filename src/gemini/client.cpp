/*
 * Sends requests to the Gemini API and turns what comes back into decoded JSON or a message for
 * the user. `doJSON` does the sending and `readJSON` judges the answer, passing statuses other
 * than 200 to `apiError`. `listModels` runs on top of these: it walks the pages, lets `readPage`
 * filter each one, and sorts what is left by preference.
 */
#include "gemini/client.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/ascii.h"
#include "base/json_read.h"
#include "base/utf8.h"
#include "gemini/mock.h"
#include "platform/folders.h"

namespace gemini {

const char* const kNoAnswer = "אין חיבור לאינטרנט, או ש-Google לא זמין. בדקו את החיבור ונסו שוב.";

namespace {

constexpr size_t kAnswerLimit = 32 << 20;
constexpr int kPageSize = 200;
// Bounds the loop in `listModels` even if each answer names a next page: at 200 models asked for
// per page, 10 pages cover 2000.
constexpr int kMaxPages = 10;

// Model names with these words serve other tasks than transcribing songs.
constexpr std::string_view kUnfitWords[] = {"tts",          "image",        "embedding",
                                            "live",         "native-audio", "robotics",
                                            "computer-use", "transcribe",   "omni"};

// A member that must be a list when present; null and absent give nullptr.
bool listMember(const nlohmann::json& obj, const char* name, const nlohmann::json*& out) {
  out = nullptr;
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  out = &*it;
  return true;
}

// Words match anywhere in the lowercased id, so "gemini-2.5-flash-image" is refused for "image"
// while "gemini-2.5-flash" passes. A model that does not list "generateContent" is out whatever
// its name.
bool usable(const std::string& id, const std::vector<std::string>& methods) {
  if (std::find(methods.begin(), methods.end(), "generateContent") == methods.end()) return false;
  std::string low = base::asciiLower(id);
  if (!low.starts_with("gemini")) return false;
  for (std::string_view w : kUnfitWords) {
    if (low.find(w) != std::string::npos) return false;
  }
  return true;
}

int rank(const std::string& id) {
  for (size_t i = 0; i < knownModels.size(); i++) {
    if (knownModels[i] == id) return static_cast<int>(i);
  }
  // Must stay above every index of `knownModels`, so that unlisted models sort last. They all tie
  // here.
  return 100;
}

struct Page {
  std::vector<ModelInfo> models;
  std::string next;
};

// A null entry is skipped, but a member of the wrong type fails the whole page, which the user
// then sees as an answer that was not understood.
bool readPage(const nlohmann::json& v, Page& page) {
  if (!v.is_object()) return false;
  const nlohmann::json* models;
  if (!listMember(v, "models", models)) return false;
  if (!base::json::get(v, "nextPageToken", page.next)) return false;
  if (!models) return true;
  for (const auto& m : *models) {
    if (m.is_null()) continue;
    if (!m.is_object()) return false;
    std::string name, display;
    const nlohmann::json* methodList;
    if (!base::json::get(m, "name", name) || !base::json::get(m, "displayName", display) ||
        !listMember(m, "supportedGenerationMethods", methodList)) {
      return false;
    }
    std::vector<std::string> methods;
    if (methodList) {
      for (const auto& method : *methodList) {
        if (method.is_null()) continue;
        if (!method.is_string()) return false;
        methods.push_back(method.get<std::string>());
      }
    }
    // 7 is the length of "models/": "models/gemini-2.5-pro" becomes "gemini-2.5-pro", the form
    // `knownModels` and `rank` compare with.
    std::string id = name.starts_with("models/") ? name.substr(7) : name;
    if (usable(id, methods)) page.models.push_back({std::move(id), std::move(display)});
  }
  return true;
}

}  // namespace

std::string baseURL() {
  std::string url = platform::envVar("GOOGLE_GEMINI_BASE_URL");
  if (url.empty()) url = "https://generativelanguage.googleapis.com";
  while (url.ends_with('/')) url.pop_back();
  return url;
}

void addKey(platform::HttpRequest& req, const std::string& key) {
  req.headers.emplace_back("x-goog-api-key", key);
}

void realSleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

base::Status doJSON(const platform::HttpRequest& req, const Decode& decode) {
  // The limit is set on a copy because the caller's request is const.
  platform::HttpRequest capped = req;
  capped.bodyLimit = kAnswerLimit;
  auto res = platform::sharedHttpClient().send(capped);
  // The cancel is looked at only when no answer came; an answer that arrived before the cancel
  // took effect is still read.
  if (!res) return base::fail(cancelled(req.cancel) ? std::string(kCancelled) : kNoAnswer);
  return readJSON(*res, decode);
}

base::Status readJSON(const platform::HttpResponse& res, const Decode& decode) {
  if (res.status != 200) return std::unexpected(apiError(res.status, res.body));
  // Without `decode` the body is not parsed at all, so an empty or non-JSON 200 answer succeeds.
  if (!decode) return {};
  nlohmann::json v;
  std::string storage;
  try {
    v = nlohmann::json::parse(base::json::withReplacements(res.body, storage));
  } catch (const nlohmann::json::exception&) {
    return base::fail("התשובה מ-Gemini לא הייתה מובנת");
  }
  if (!decode(v)) return base::fail("התשובה מ-Gemini לא הייתה מובנת");
  return {};
}

base::Error apiError(int status, std::string_view body) {
  std::string message;
  std::string storage;
  try {
    auto v = nlohmann::json::parse(base::json::withReplacements(body, storage));
    // `at` throws when a member is missing or its parent is not an object, which lands in the
    // catch below. `message` then stays empty and the status alone picks the text.
    const auto& err = v.at("error");
    if (err.at("message").is_string()) message = err.at("message").get<std::string>();
  } catch (const nlohmann::json::exception&) {
    // Not Google's error form: no message.
  }
  std::string low = base::asciiLower(message);
  // A 400 has many causes, so only the wording tells a bad key from the rest; other 400s go on to
  // the general messages below.
  if (status == 400 &&
      (low.find("api key") != std::string::npos || low.find("api_key") != std::string::npos)) {
    return {"מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות."};
  }
  if (status == 401 || status == 403) {
    return {"אין הרשאה למפתח הזה. אולי הוא נמחק, או שצריך ליצור מפתח חדש ב-Google AI Studio."};
  }
  if (status == 404) return {"המודל שנבחר לא זמין. בחרו מודל אחר בהגדרות."};
  if (status == 429) {
    return {
        "נגמרה המכסה החינמית לעכשיו. אפשר לנסות שוב בעוד דקה, מחר, או לבחור בהגדרות "
        "מודל אחר (Flash או Flash-Lite)."};
  }
  if (status == 413) return {"הקובץ גדול מדי."};
  // This text must keep `kBusyWord`, and the other messages must stay free of it, since that word
  // marks an error worth another attempt.
  if (status >= 500) return {"השרתים של Google עמוסים כרגע. נסו שוב בעוד כמה דקות."};
  // Google's own sentence is English: a Hebrew message leads, the sentence
  // follows as the detail.
  if (low.find("active state") != std::string::npos) {
    return {"הקובץ עוד לא מוכן אצל Google. נסו לתמלל שוב בעוד רגע (" +
            base::utf8::isolate(message) + ")"};
  }
  // The English sentence is isolated so that its direction does not disturb the Hebrew and the
  // brackets around it.
  if (!message.empty()) return {"Gemini לא קיבל את הבקשה (" + base::utf8::isolate(message) + ")"};
  return {"שגיאה מ-Gemini (" + std::to_string(status) + ")"};
}

std::expected<std::vector<ModelInfo>, base::Error> listModels(const std::string& key) {
  if (mockMode()) return mockModels();
  std::vector<ModelInfo> result;
  std::string token;
  for (int page = 0; page < kMaxPages; page++) {
    platform::HttpRequest req;
    req.url = baseURL() + "/v1beta/models?pageSize=" + std::to_string(kPageSize);
    if (!token.empty()) req.url += "&pageToken=" + token;
    addKey(req, key);
    Page got;
    auto st = doJSON(req, [&](const nlohmann::json& v) { return readPage(v, got); });
    // A failure on any page fails the whole call; models from earlier pages are not returned as a
    // partial list.
    if (!st) return std::unexpected(st.error());
    for (auto& m : got.models) result.push_back(std::move(m));
    if (got.next.empty()) break;
    token = std::move(got.next);
  }
  // The sort must be stable: unlisted models share one rank and keep the order in which Gemini
  // sent them, across pages too.
  std::stable_sort(result.begin(), result.end(),
                   [](const ModelInfo& a, const ModelInfo& b) { return rank(a.ID) < rank(b.ID); });
  return result;
}

}  // namespace gemini
