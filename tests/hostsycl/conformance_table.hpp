#pragma once
// A conformance table: one row per rule of the runtime, each row a check that fails (and never
// hangs) when its rule does not hold. Tests instantiate a parameterised test over a table with
// ::testing::ValuesIn(table) and rule_name as the name generator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace conformance {

struct Rule {
  const char* name;
  void (*check)();
};

inline void PrintTo(const Rule& rule, std::ostream* os) { *os << rule.name; }

inline std::string rule_name(const ::testing::TestParamInfo<Rule>& info) { return info.param.name; }

}  // namespace conformance
