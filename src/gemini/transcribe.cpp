/*
 * Sends one media file with its prompt to the model and cuts the response down to the text that
 * parseResult reads. A file below kInlineLimit travels inside the request as Base64; otherwise
 * provideFile yields a record whose URI stands in for the bytes. The two kinds of request body
 * share kBodyHead and bodyTail, so the JSON between them must open and close exactly the brackets
 * those two expect. readAnswer fills an Answer that transcribe then judges, and the send loop
 * repeats while the error text says the service is busy.
 */
#include "gemini/transcribe.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/base64.h"
#include "base/json_read.h"
#include "base/json_writer.h"
#include "gemini/mock.h"
#include "gemini/upload.h"
#include "platform/files.h"

namespace gemini {

namespace {

constexpr int kAttempts = 3;
// One wait for each attempt that can be followed by another, so raising kAttempts needs another
// entry here: the loop in transcribe reads kBusyWaits[attempt - 1].
constexpr std::chrono::seconds kBusyWaits[] = {std::chrono::seconds(5), std::chrono::seconds(10)};
constexpr size_t kReadChunk = 3 * 65536;  // divisible by three: pieces encode as a whole

constexpr std::string_view kBodyHead = R"({"contents":[{"role":"user","parts":[)";
constexpr std::string_view kGenerationConfig =
    R"({"responseMimeType":"application/json","responseSchema":{"type":"OBJECT",)"
    R"("properties":{"language":{"type":"STRING"},"lines":{"type":"ARRAY","items":)"
    R"({"type":"OBJECT","properties":{"start":{"type":"NUMBER"},"end":{"type":"NUMBER"},)"
    R"("text":{"type":"STRING"},"trans":{"type":"STRING"}},"required":["start","end","text"]}}},)"
    R"("required":["lines"]},"temperature":0.2})";

// The same with word times asked for: each line also lists its words, each
// with the second it begins.
constexpr std::string_view kWordsGenerationConfig =
    R"({"responseMimeType":"application/json","responseSchema":{"type":"OBJECT",)"
    R"("properties":{"language":{"type":"STRING"},"lines":{"type":"ARRAY","items":)"
    R"({"type":"OBJECT","properties":{"start":{"type":"NUMBER"},"end":{"type":"NUMBER"},)"
    R"("text":{"type":"STRING"},"trans":{"type":"STRING"},"words":{"type":"ARRAY","items":)"
    R"({"type":"OBJECT","properties":{"text":{"type":"STRING"},"start":{"type":"NUMBER"}},)"
    R"("required":["text","start"]}}},"required":["start","end","text","words"]}}},)"
    R"("required":["lines"]},"temperature":0.2})";

// Everything after the media part: the prompt and the generation settings.
std::string bodyTail(const Request& req) {
  // Starts with the comma after the media part, and further down closes the parts list, the
  // content and the contents list that kBodyHead opened.
  std::string tail = R"(,{"text":)";
  base::appendJsonString(tail, buildPrompt(req));
  tail += R"(}]}],"generationConfig":)";
  tail += req.Words ? kWordsGenerationConfig : kGenerationConfig;
  tail += "}";
  return tail;
}

std::string uploadedBody(const std::string& uri, const std::string& mime, const Request& req) {
  std::string body(kBodyHead);
  body += R"({"file_data":{"mime_type":)";
  base::appendJsonString(body, mime);
  body += R"(,"file_uri":)";
  base::appendJsonString(body, uri);
  body += "}}";
  body += bodyTail(req);
  return body;
}

// The parts of the answer that matter.
struct Answer {
  std::string blockReason;
  size_t candidates = 0;
  std::string text;  // the first candidate's parts, thoughts left out
};

// An absent or null member gives nullptr and leaves ok alone; a member of another type gives
// nullptr and clears ok. Callers must therefore check ok before they take nullptr for absent.
const nlohmann::json* objectMember(const nlohmann::json& obj, const char* name, bool& ok) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return nullptr;
  if (!it->is_object()) ok = false;
  return ok ? &*it : nullptr;
}

const nlohmann::json* listMember(const nlohmann::json& obj, const char* name, bool& ok) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return nullptr;
  if (!it->is_array()) ok = false;
  return ok ? &*it : nullptr;
}

bool readAnswer(const nlohmann::json& v, Answer& a) {
  if (!v.is_object()) return false;
  bool ok = true;
  if (const auto* fb = objectMember(v, "promptFeedback", ok)) {
    if (!base::json::get(*fb, "blockReason", a.blockReason)) return false;
  }
  const auto* cands = listMember(v, "candidates", ok);
  // Covers both lookups above, since a promptFeedback of the wrong type also shows up just as
  // nullptr and a cleared ok.
  if (!ok) return false;
  if (!cands) return true;
  a.candidates = cands->size();
  for (size_t i = 0; i < cands->size(); i++) {
    const auto& c = (*cands)[i];
    if (c.is_null()) continue;
    if (!c.is_object()) return false;
    std::string finish;  // read, not consulted
    if (!base::json::get(c, "finishReason", finish)) return false;
    const auto* content = objectMember(c, "content", ok);
    const auto* parts = content ? listMember(*content, "parts", ok) : nullptr;
    if (!ok) return false;
    if (!parts) continue;
    for (const auto& p : *parts) {
      if (p.is_null()) continue;
      if (!p.is_object()) return false;
      std::string text;
      bool thought = false;
      if (!base::json::get(p, "text", text) || !base::json::get(p, "thought", thought))
        return false;
      // Later candidates are still type-checked, but their text is not added: two JSON answers
      // joined together would be text that parseResult rejects.
      if (i == 0 && !thought) a.text += text;
    }
  }
  return true;
}

}  // namespace

std::expected<std::string, base::Error> inlineRequestBody(const std::string& path,
                                                          const std::string& mime,
                                                          const Request& req) {
  auto file = platform::InFile::open(path);
  if (!file) return std::unexpected(file.error());
  std::string head(kBodyHead);
  head += R"({"inline_data":{"mime_type":)";
  base::appendJsonString(head, mime);
  head += R"(,"data":")";
  std::string tail = "\"}}" + bodyTail(req);

  std::string body;
  // Base64 turns each started group of three bytes into four characters: 10 bytes need (10 + 2) /
  // 3 * 4 = 16.
  body.reserve(head.size() + (file->info().size + 2) / 3 * 4 + tail.size());
  body += head;
  std::vector<char> buf(kReadChunk);
  uint64_t offset = 0;
  for (;;) {
    size_t filled = 0;
    // A read can come back short, so the buffer is filled before it is encoded; a short piece in
    // the middle would put padding inside the data. Zero bytes read means the end of the file.
    while (filled < buf.size()) {
      auto got = file->readAt(offset, buf.data() + filled, buf.size() - filled);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) break;
      filled += *got;
      offset += *got;
    }
    base::base64::appendEncoded(body, std::string_view(buf.data(), filled));
    if (filled < buf.size()) break;
  }
  body += tail;
  return body;
}

std::expected<Result, base::Error> transcribe(const std::string& key, const std::string& path,
                                              const std::string& mime, const StageFn& stage,
                                              const Request& req, const Sleep& sleep,
                                              const Transfer& transfer) {
  // Comes before the file lookup, so mock mode works for a path that does not exist.
  if (mockMode()) {
    Result r = mockResult(req, stage, sleep);
    if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
    return r;
  }
  auto info = platform::fileInfo(path);
  if (!info) return base::fail("הקובץ לא נמצא");

  std::string body;
  store::RemoteFile uploaded;
  if (info->size >= kInlineLimit) {
    auto file = provideFile(key, path, mime, stage, sleep, transfer);
    if (!file) return std::unexpected(file.error());
    uploaded = std::move(*file);
    body = uploadedBody(uploaded.URI, mime, req);
  } else {
    auto made = inlineRequestBody(path, mime, req);
    if (!made) return std::unexpected(made.error());
    body = std::move(*made);
  }
  stage("transcribing");

  platform::HttpRequest send;
  send.method = "POST";
  std::string model = req.Model.empty() ? std::string(kDefaultModel) : req.Model;
  send.url = baseURL() + "/v1beta/models/" + model + ":generateContent";
  send.headers = {{"Content-Type", "application/json"}};
  addKey(send, key);
  send.body = body;  // the same bytes on every attempt
  send.cancel = transfer.cancel;
  Answer answer;
  for (int attempt = 1;; attempt++) {
    // readAnswer appends to text, so each attempt needs an empty Answer.
    answer = Answer{};
    auto st = doJSON(send, [&](const nlohmann::json& v) { return readAnswer(v, answer); });
    if (st) break;
    // Busy is recognised by its wording, so the busy message must keep containing kBusyWord;
    // without it the first such failure would be final.
    bool busy = st.error().message.find(kBusyWord) != std::string::npos;
    if (!busy || attempt == kAttempts) return std::unexpected(st.error());
    // Attempt 1 waits 5 seconds and attempt 2 waits 10; attempt 3 has returned above, which keeps
    // the index within the array.
    sleep(kBusyWaits[attempt - 1]);
    if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
  }
  // A block reason wins even when candidates came with it. A candidate without text passes here
  // and fails in parseResult instead.
  if (!answer.blockReason.empty() || answer.candidates == 0) {
    return base::fail("Gemini לא החזיר תמלול לקובץ הזה");
  }
  auto result = parseResult(answer.text, req.Words);
  if (result) result->Upload = std::move(uploaded);
  return result;
}

}  // namespace gemini
