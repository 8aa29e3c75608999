// One private cupsd for the whole test program: started by the first test that needs it and
// stopped by pid when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "private_cupsd.h"

namespace vtx52::testing {

// The filters the suite installs in the private ServerBin (set before the first SharedCupsd()).
void SetSuiteFilters(std::vector<std::filesystem::path> filters);

// The running scheduler, or nullptr with the reason in *why: `skip` true when cupsd cannot run
// on this machine at all (the test should skip), false when it should have run and failed.
PrivateCupsd* SharedCupsd(std::string* why, bool* skip);

}  // namespace vtx52::testing

// Gets the shared scheduler into `var`, skipping or failing the test as the reason says.
#define VTX52_REQUIRE_CUPSD(var)                                                                \
  std::string var##_why;                                                                        \
  bool var##_skip = false;                                                                      \
  ::vtx52::testing::PrivateCupsd* var = ::vtx52::testing::SharedCupsd(&var##_why, &var##_skip); \
  if (var == nullptr && var##_skip) GTEST_SKIP() << var##_why;                                  \
  ASSERT_NE(var, nullptr) << var##_why
