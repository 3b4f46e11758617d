// Finding that the file a former transcription put into Gemini's file
// service still holds the same bytes, so that it need not be sent again.
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_read.h"
#include "gemini/upload.h"
#include "platform/hash.h"

namespace gemini {

namespace {

// Whether Gemini still holds `earlier` ready, with the digest `sha256`.
// Google gives "sha256Hash" as the Base64 of the digest's hexadecimal text.
bool stillThere(const std::string& key, const store::RemoteFile& earlier,
                const std::string& sha256, platform::Cancel* cancel) {
  platform::HttpRequest get;
  get.url = baseURL() + "/v1beta/" + earlier.Name;
  addKey(get, key);
  get.cancel = cancel;
  std::string state, hash;
  auto st = doJSON(get, [&](const nlohmann::json& v) {
    return v.is_object() && base::json::get(v, "state", state) &&
           base::json::get(v, "sha256Hash", hash);
  });
  return st && state == "ACTIVE" && hash == base::base64::encode(sha256);
}

bool validName(const std::string& name) {
  if (!name.starts_with("files/") || name.size() == 6 || name.size() > 64) return false;
  for (char c : std::string_view(name).substr(6)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::expected<store::RemoteFile, base::Error> provideFile(const std::string& key,
                                                          const std::string& path,
                                                          const std::string& mime,
                                                          const StageFn& stage, const Sleep& sleep,
                                                          const Transfer& transfer) {
  // A file about to expire could go while the model still reads it.
  constexpr int64_t kMargin = 15 * 60;
  auto sha256 = platform::sha256File(path);
  if (!sha256) return std::unexpected(sha256.error());
  if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
  const store::RemoteFile& earlier = transfer.earlier;
  // The name goes into an address: only Gemini's own form is used.
  if (validName(earlier.Name) && earlier.SHA256 == *sha256 &&
      unixNow() + kMargin < earlier.Expires &&
      stillThere(key, earlier, *sha256, transfer.cancel)) {
    return earlier;
  }
  if (cancelled(transfer.cancel)) return base::fail(std::string(kCancelled));
  auto file = uploadFile(key, path, mime, stage, sleep, transfer, *sha256);
  if (file && transfer.uploaded) transfer.uploaded(*file);
  return file;
}

}  // namespace gemini
