/*
 * Checks how JSON from outside is read, mostly through small tables that set the expected result
 * beside each input. parseFirst is tried on values with other text behind them, both readers on
 * deep nesting and broken text, and get on missing, null and wrongly typed members. Refusals are
 * checked by message as well, since callers see that text.
 */
#include "base/json_read.h"

#include <gtest/gtest.h>

TEST(ParseFirst, TakesTheFirstValueAndIgnoresTheRest) {
  struct Case {
    std::string text;
    bool ok;
    // The value's own span: white space before it and text after it are left out, so "12 13" gives
    // "12". It stays empty, and is not compared, where the text is refused. The last two cases are
    // well-formed JSON, but their numbers exceed the largest double (about 1.8e308).
    std::string raw;
  } cases[] = {
      {R"({"a":1} trailing junk)", true, R"({"a":1})"},
      {R"(  [1, "]", {"b":"}"}]xyz)", true, R"([1, "]", {"b":"}"}])"},
      {R"("a\"b" 5)", true, R"("a\"b")"},
      {"null", true, "null"},
      {"12 13", true, "12"},
      {"", false, ""},
      {"   ", false, ""},
      {R"({"a":1)", false, ""},
      {R"({"a":})", false, ""},
      {"nul", false, ""},
      {"1e999", false, ""},
      {"[1e400]", false, ""},
  };
  for (const auto& c : cases) {
    std::string_view raw;
    auto v = base::json::parseFirst(c.text, &raw);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v) {
      EXPECT_EQ(raw, c.raw);
    } else {
      EXPECT_TRUE(v.error().message.starts_with("invalid JSON")) << v.error().message;
    }
  }
}

TEST(JsonGet, MissingAndNullKeepTheFieldWrongTypeFails) {
  auto v = nlohmann::json::parse(R"({"s":"x","b":true,"n":null,"i":3,"f":2.5,"w":"1"})");
  std::string s = "old";
  EXPECT_TRUE(base::json::get(v, "s", s));
  EXPECT_EQ(s, "x");
  // `s` already holds "x" here, so the two reads succeed without touching it, neither clearing it
  // nor setting a default.
  EXPECT_TRUE(base::json::get(v, "n", s));
  EXPECT_TRUE(base::json::get(v, "missing", s));
  EXPECT_EQ(s, "x");
  bool b = false;
  EXPECT_TRUE(base::json::get(v, "b", b));
  EXPECT_TRUE(b);
  // "w" holds the text "1", which is not converted to a bool.
  EXPECT_FALSE(base::json::get(v, "w", b));
  int64_t i = 0;
  EXPECT_TRUE(base::json::get(v, "i", i));
  EXPECT_EQ(i, 3);
  // 2.5 does not fit an integer field and fails, while the integer 3 is accepted for a double
  // below.
  EXPECT_FALSE(base::json::get(v, "f", i));
  double d = 0;
  EXPECT_TRUE(base::json::get(v, "i", d));
  EXPECT_EQ(d, 3);
  EXPECT_FALSE(base::json::get(v, "s", d));
}

TEST(ParseFirst, RefusesValuesNestedMoreThanSixtyFourDeep) {
  auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(base::json::parseWhole(nest(64)));
  EXPECT_TRUE(
      base::json::parseFirst(R"({"a":")" + std::string(100, '[') + R"("})"));  // inside a text
  // The second text reaches level 65 with one object around 64 arrays, so objects and arrays count
  // alike. The last is deep enough to exhaust the stack of a reader that recursed once per level
  // without a limit.
  for (const std::string& text : {nest(65), "{\"a\":" + nest(64) + "}", nest(100000)}) {
    auto v = base::json::parseFirst(text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "invalid JSON: nested more than 64 levels deep");
    EXPECT_FALSE(base::json::parseWhole(text));
  }
}

// Broken text inside a string is read with U+FFFD in its place, one for each
// stray byte and each lone surrogate escape; whole pairs and other escapes
// stay, and broken bytes outside strings are still refused.
TEST(ParseWhole, BrokenTextInStringsBecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string want;  // the string read; "" when the text is refused
  } cases[] = {
      {R"("a\ud800b")", "a" + r + "b"},
      {R"("a\uDC00b")", "a" + r + "b"},
      {R"("\ud800")", r},
      {R"("\ud800\u0041")", r + "A"},
      {R"("\ud800\ud800\udc00")", r + "\xF0\x90\x80\x80"},
      {R"("\udc00\ud800")", r + r},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\\ud800")", "\\ud800"},
      {R"("\\\ud800")", "\\" + r},
      {"\"a\xFF" "b\"", "a" + r + "b"},
      {"\"\xE2\x82" "a\"", r + r + "a"},
      {"\"\xC0\x80\"", r + r},
      {"\"\xED\xA0\x80\"", r + r + r},
      {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
      {"\"\xFF", ""},
      {"[1]\xFF", ""},
      {"\xFF\"a\"", ""},
  };
  for (const auto& c : cases) {
    auto v = base::json::parseWhole(c.text);
    // An empty `want` can stand for a refusal because no accepted case decodes to an empty string.
    if (c.want.empty()) {
      EXPECT_FALSE(v) << c.text;
      continue;
    }
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->get<std::string>(), c.want) << c.text;
  }
  // Inside a longer value, and through parseFirst with its raw text.
  std::string_view raw;
  // Member names are repaired like values, while `raw` keeps the escape and the stray byte just as
  // they came in.
  auto v = base::json::parseFirst("{\"k\\ud800\":[\"x\xFF\"]} rest", &raw);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), "{\"k" + r + "\":[\"x" + r + "\"]}");
  EXPECT_EQ(raw, "{\"k\\ud800\":[\"x\xFF\"]}");
}
