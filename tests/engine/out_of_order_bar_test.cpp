#include "engine/out_of_order_bar.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rasterra {
namespace {

class Positions final : public IRunProgress {
 public:
  void Start(int) override {}
  void SetPosition(int position) override { seen.push_back(position); }
  void Finish() override {}
  bool CancelRequested() const override { return false; }
  std::vector<int> seen;
};

struct FinishOrder {
  const char* name;
  int rows;
  std::vector<std::pair<int, bool>> ends;  // row index, went through
  std::vector<int> positions;
};

class OutOfOrderBarTest : public ::testing::TestWithParam<FinishOrder> {};

TEST_P(OutOfOrderBarTest, MovesAsRowsInTurnWould) {
  Positions progress;
  OutOfOrderBar bar(GetParam().rows, progress);
  for (const auto& [index, through] : GetParam().ends) bar.Finished(index, through);
  EXPECT_EQ(progress.seen, GetParam().positions);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OutOfOrderBarTest,
    ::testing::Values(
        FinishOrder{"InTurn", 3, {{0, true}, {1, true}, {2, true}}, {0, 1, 2}},
        FinishOrder{"OutOfTurn", 3, {{2, true}, {0, true}, {1, true}}, {0, 1, 2}},
        // Nothing went through: the bar stays.
        FinishOrder{"OnlyFailures", 3, {{0, false}, {1, false}, {2, false}}, {}},
        // A failed row that ends after a later row went through still fills.
        FinishOrder{"FailureEndsLast", 3, {{0, true}, {2, true}, {1, false}}, {0, 1, 2}},
        // Failures before a row that goes through are counted with it.
        FinishOrder{"FailuresThenThrough", 3, {{0, false}, {1, false}, {2, true}}, {2}},
        // A failure at the end leaves the bar one short, as in turn.
        FinishOrder{"TrailingFailure", 3, {{1, true}, {2, false}, {0, true}}, {0, 1}}),
    [](const ::testing::TestParamInfo<FinishOrder>& info) { return info.param.name; });

}  // namespace
}  // namespace rasterra
