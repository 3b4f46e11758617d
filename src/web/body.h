// Reading a request's JSON body the way every endpoint does: the first JSON
// value only, which must end within the endpoint's byte limit.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "web/http.h"

namespace web {

// Decodes the first JSON value of the body; nothing after it is looked at.
// Fails with the JSON reader's message when the value is not valid JSON, and
// with "request body too large" when it does not end within `limit` bytes of
// a longer body. `raw`, when given, receives its text.
std::expected<nlohmann::json, base::Error> readJSON(Request& req, size_t limit,
                                                    std::string* raw = nullptr);

}  // namespace web
