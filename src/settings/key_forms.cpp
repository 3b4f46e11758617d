#include "base/base64.h"
#include "platform/protect.h"
#include "settings/settings.h"

namespace settings {

namespace {

constexpr std::string_view kProtected = "dpapi:";
constexpr std::string_view kPlain = "plain:";

}  // namespace

std::expected<std::string, base::Error> dpapi(DpapiCall call, std::string_view data) {
  if (data.empty()) return base::fail("empty");
  return call == DpapiCall::kProtect ? platform::protectForUser(data)
                                     : platform::unprotectForUser(data);
}

std::string protect(std::string_view key) {
  // An empty key fails here too and becomes a bare "plain:", which unprotect() turns back into "".
  if (auto sealed = dpapi(DpapiCall::kProtect, key)) {
    return std::string(kProtected) + base::base64::encode(*sealed);
  }
  // Serves for this run only: a save never writes this form.
  return std::string(kPlain) + base::base64::encode(key);
}

std::string unprotect(std::string_view stored) {
  if (stored.starts_with(kProtected)) {
    auto key =
        dpapi(DpapiCall::kUnprotect, base::base64::decodeLenient(stored.substr(kProtected.size())));
    return key ? std::move(*key) : "";  // moved: no copy of the plain key stays behind
  }
  if (stored.starts_with(kPlain)) return base::base64::decodeLenient(stored.substr(kPlain.size()));
  return "";
}

}  // namespace settings
