/*
 * Compares the writer's output character by character: numbers and strings through the two append
 * functions, nested values through JsonWriter with and without an indent.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(JsonWriter, NumbersInShortestForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{3, "3"}, {12.5, "12.5"}, {0.04, "0.04"}, {-0.0, "0"}, {36000.5, "36000.5"},
               {1e21, "1e+21"}, {0.1 + 0.2, "0.30000000000000004"}, {123456789012, "123456789012"}};
  for (const auto& c : cases) {
    std::string out;
    base::appendJsonNumber(out, c.v);
    EXPECT_EQ(out, c.text);
    // Holds for -0.0 as well, though it is written "0", because the two zeros compare equal.
    EXPECT_EQ(nlohmann::json::parse(out).get<double>(), c.v);
  }
}

TEST(JsonWriter, EscapesForScriptsAndRepairsUTF8) {
  std::string out;
  // At the end, \xff starts no sequence and \xc3 lacks its second byte, so each becomes a U+FFFD
  // of its own; the Hebrew letters pass through unescaped.
  base::appendJsonString(out, "<a href=\"x\">&</a>\u2028\u2029\n\t\x01 שיר \xff\xc3");
  EXPECT_EQ(out,
            "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\\u2028\\u2029\\n\\t\\u0001 "
            "שיר \xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriter, IndentedLikeTheFiles) {
  base::JsonWriter w(2);
  w.beginObject();
  w.key("a");
  w.integer(1);
  w.key("empty");
  w.beginArray();
  w.endArray();
  w.key("list");
  w.beginArray();
  w.beginObject();
  w.key("b");
  w.boolean(true);
  w.endObject();
  w.endArray();
  w.key("opts");
  // Compact text is laid out again at the current depth, and "z" stays ahead of "a", so members
  // are not sorted.
  w.rawValue(R"({"z":1,"a":[null,"x"]})");
  w.endObject();
  EXPECT_EQ(w.text(),
            "{\n  \"a\": 1,\n  \"empty\": [],\n  \"list\": [\n    {\n      \"b\": true\n    }\n  ],\n"
            "  \"opts\": {\n    \"z\": 1,\n    \"a\": [\n      null,\n      \"x\"\n    ]\n  }\n}");
}

TEST(JsonWriter, CompactForReplies) {
  base::JsonWriter w;
  w.beginObject();
  w.key("a");
  w.string("x");
  w.key("b");
  w.beginArray();
  w.number(1.5);
  w.null();
  w.endArray();
  w.endObject();
  EXPECT_EQ(w.text(), R"({"a":"x","b":[1.5,null]})");
}
