// The model's text as lines: parsing, clean-up, and the canned song of mock mode.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>

#include "base/utf8.h"
#include "gemini/transcribe.h"

namespace gemini {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFence = "```";

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Typed reads for a record: null leaves the field; another type fails.
bool readString(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool readNumber(const Json& v, double& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out);
}

bool readLine(const Json& v, Line& line) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  for (const auto& [name, m] : v.items()) {
    bool ok = true;
    if (sameNoCase(name, "start")) {
      ok = readNumber(m, line.Start);
    } else if (sameNoCase(name, "end")) {
      ok = readNumber(m, line.End);
    } else if (sameNoCase(name, "text")) {
      ok = readString(m, line.Text);
    } else if (sameNoCase(name, "trans")) {
      ok = readString(m, line.Trans);
    }
    if (!ok) return false;
  }
  return true;
}

bool readResult(const Json& v, Result& r) {
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  for (const auto& [name, m] : v.items()) {
    if (sameNoCase(name, "language")) {
      if (!readString(m, r.Language)) return false;
    } else if (sameNoCase(name, "lines")) {
      r.Lines.clear();
      if (m.is_null()) continue;
      if (!m.is_array()) return false;
      for (const auto& item : m) {
        Line line;
        if (!readLine(item, line)) return false;
        r.Lines.push_back(std::move(line));
      }
    }
  }
  return true;
}

struct MockLine {
  double Start, End;
  const char* Text;
  const char* Trans;
};

// A chorus, two verse lines, the chorus again.
constexpr MockLine kHebrewSong[] = {
    {1.0, 4.5, "פותחים את החלון", ""},        {4.5, 8.2, "נכנס אור חדש", ""},
    {8.6, 12.4, "הרוח מביאה ריח של גשם", ""}, {12.4, 16.0, "והלב שלי שר שיר ישן", ""},
    {16.4, 20.3, "פותחים את החלון", ""},      {20.3, 24.0, "נכנס אור חדש", ""},
};

constexpr MockLine kLatinSong[] = {
    {1.0, 4.5, "Light the candles", "הדליקו את הנרות"},
    {4.5, 8.2, "Sing with me", "שירו איתי"},
    {8.6, 12.4, "The night is long and cold", "הלילה ארוך וקר"},
    {12.4, 16.0, "but morning will come soon", "אבל הבוקר יגיע בקרוב"},
    {16.4, 20.3, "Light the candles", "הדליקו את הנרות"},
    {20.3, 24.0, "Sing with me", "שירו איתי"},
};

}  // namespace

std::expected<Result, Error> parseResult(std::string_view text) {
  text = utf8::trimSpace(text);
  if (text.starts_with("```json")) text.remove_prefix(7);
  if (text.starts_with(kFence)) text.remove_prefix(kFence.size());
  if (text.ends_with(kFence)) text.remove_suffix(kFence.size());
  size_t brace = text.find('{');
  if (brace != std::string_view::npos && brace > 0) text.remove_prefix(brace);

  Result r;
  bool ok;
  try {
    ok = readResult(Json::parse(text.begin(), text.end()), r);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  if (!ok) return fail("התמלול שהתקבל לא היה תקין. נסו שוב.");
  if (auto st = tidy(r); !st) return std::unexpected(st.error());
  return r;
}

Status tidy(Result& result) {
  std::vector<Line> kept;
  for (Line& l : result.Lines) {
    std::string_view text = utf8::trimSpace(l.Text);
    if (text.empty() || l.Start < 0) continue;
    l.Text = std::string(text);
    l.Trans = std::string(utf8::trimSpace(l.Trans));
    kept.push_back(std::move(l));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Line& a, const Line& b) { return a.Start < b.Start; });
  for (size_t i = 0; i < kept.size(); i++) {
    Line& l = kept[i];
    if (l.End <= l.Start) l.End = l.Start + 3;
    if (i + 1 < kept.size() && l.End > kept[i + 1].Start) l.End = kept[i + 1].Start;
  }
  result.Lines = std::move(kept);
  if (result.Lines.empty()) return fail(std::string(kNoWords));
  return {};
}

Result mockResult(const Request& req, const StageFn& stage, const Sleep& sleep) {
  stage("uploading");
  sleep(std::chrono::milliseconds(600));
  stage("transcribing");
  sleep(std::chrono::milliseconds(900));
  Result r;
  r.Language = req.Lang;
  std::span<const MockLine> song = req.Lang == "he" ? kHebrewSong : kLatinSong;
  for (const MockLine& m : song) {
    r.Lines.push_back({m.Start, m.End, m.Text, req.Translate ? m.Trans : ""});
  }
  return r;
}

}  // namespace gemini
