// The suite's single private cupsd, stopped by a GoogleTest environment at the end.
#include "shared_cupsd.h"

#include <memory>

namespace vtx52::testing {
namespace {

struct SuiteState {
  std::vector<std::filesystem::path> filters;
  std::unique_ptr<PrivateCupsd> server;
  bool tried = false;
  bool skip = false;
  std::string why;
};

SuiteState& State() {
  // A function-local static is built on first use, so it exists whenever the environment or a test
  // reaches it.
  static SuiteState state;
  return state;
}

class StopAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { State().server.reset(); }
};

// Registered during static initialization; GoogleTest owns the environment and calls TearDown
// after all tests, which destroys the scheduler object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

}  // namespace

void SetSuiteFilters(std::vector<std::filesystem::path> filters) {
  State().filters = std::move(filters);
}

PrivateCupsd* SharedCupsd(std::string* why, bool* skip) {
  (void)kEnvironment;
  auto& s = State();
  // Only the first call tries: a failed start is not retried, and every later caller gets the same
  // nullptr and reason.
  if (!s.tried) {
    s.tried = true;
    if (auto reason = PrivateCupsd::WhyCannotRun()) {
      s.skip = true;
      s.why = *reason;
    } else {
      s.server = std::make_unique<PrivateCupsd>();
      if (!s.server->Start(s.filters, &s.why)) s.server.reset();
    }
  }
  *why = s.why;
  *skip = s.skip;
  return s.server.get();
}

}  // namespace vtx52::testing
