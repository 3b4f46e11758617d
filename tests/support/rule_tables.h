// The rule tables under tests/fixtures/words that the page's tests read too
// (tests/e2e/tests/rules.test.js), so that the server and the page are held
// to one list of cases.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "store/project.h"

// The table's "cases", parsed; the test fails when there are none.
nlohmann::json ruleCases(std::string_view name);

// Lines as the tables write them: [start, end] pairs, or objects with
// "start", "end" and any of "text", "words", "check", "stanza", "endSet".
std::vector<store::Line> tableLines(const nlohmann::json& lines);
