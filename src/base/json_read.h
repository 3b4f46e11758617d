// Reading JSON that comes from outside: request bodies and files.
//
// Errors are short English texts, since they reach the user unchanged as a
// technical refusal. Typed reads follow one rule everywhere: a missing member
// or a null leaves the field as it was; a member of another JSON type fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace base::json {

// Both readers refuse values nested more than 64 levels deep.
//
// Decodes the first JSON value in `text` and looks at nothing after it. When
// `raw` is given it receives the value's own text. Fails when the value is not
// valid JSON or does not end within `text`.
std::expected<nlohmann::json, Error> parseFirst(std::string_view text,
                                                std::string_view* raw = nullptr);

// Decodes `text` as exactly one JSON value (white space around it allowed).
std::expected<nlohmann::json, Error> parseWhole(std::string_view text);

// `text` with every invalid UTF-8 byte inside a string replaced by U+FFFD,
// and every lone surrogate escape ("\ud800" without its partner, "\udc00"
// alone) by "\ufffd", the way the readers above take such text instead of
// refusing it. Gives `text` itself when nothing needs replacing, else the
// repaired copy held in `storage`.
std::string_view withReplacements(std::string_view text, std::string& storage);

// Typed member reads; `obj` must be an object (anything else fails).
Status get(const nlohmann::json& obj, std::string_view name, std::string& out);
Status get(const nlohmann::json& obj, std::string_view name, bool& out);
Status get(const nlohmann::json& obj, std::string_view name, double& out);
Status get(const nlohmann::json& obj, std::string_view name, int64_t& out);
Status get(const nlohmann::json& obj, std::string_view name, std::vector<double>& out);

// Fails unless `v` is an object; the message names what was expected.
Status expectObject(const nlohmann::json& v);

}  // namespace base::json
