#include "base/json_read.h"

#include <gtest/gtest.h>

TEST(ParseFirst, TakesTheFirstValueAndIgnoresTheRest) {
  struct Case {
    std::string text;
    bool ok;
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
  EXPECT_TRUE(base::json::get(v, "n", s));
  EXPECT_TRUE(base::json::get(v, "missing", s));
  EXPECT_EQ(s, "x");
  bool b = false;
  EXPECT_TRUE(base::json::get(v, "b", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(base::json::get(v, "w", b));
  int64_t i = 0;
  EXPECT_TRUE(base::json::get(v, "i", i));
  EXPECT_EQ(i, 3);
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
  for (const std::string& text : {nest(65), "{\"a\":" + nest(64) + "}", nest(100000)}) {
    auto v = base::json::parseFirst(text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message, "invalid JSON: nested more than 64 levels deep");
    EXPECT_FALSE(base::json::parseWhole(text));
  }
}
