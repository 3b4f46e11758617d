/*
 * Turns shared JSON rule tables into test cases and store lines, with an empty table reported as a
 * failure rather than passing with nothing checked.
 */
#include "support/rule_tables.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

nlohmann::json ruleCases(std::string_view name) {
  nlohmann::json cases = nlohmann::json::parse(wordFixture(name), nullptr, false)["cases"];
  if (!cases.is_array() || cases.empty()) {
    // Does not stop the test: the caller goes on with an empty array, so a loop over it runs zero
    // times.
    ADD_FAILURE() << name << " holds no cases";
    return nlohmann::json::array();
  }
  return cases;
}

std::vector<store::Line> tableLines(const nlohmann::json& lines) {
  std::vector<store::Line> out;
  for (const auto& l : lines) {
    store::Line line;
    if (l.is_array()) {
      line.Start = l.at(0).get<double>();
      line.End = l.at(1).get<double>();
    } else {
      line.Start = l.at("start").get<double>();
      line.End = l.at("end").get<double>();
      // "start" and "end" must be present, as at() throws without them; the fields from here on
      // fall back to defaults.
      line.Text = l.value("text", "");
      line.Check = l.value("check", false);
      line.Stanza = l.value("stanza", false);
      line.EndSet = l.value("endSet", false);
      line.Words = l.value("words", std::vector<double>{});
    }
    out.push_back(std::move(line));
  }
  return out;
}
