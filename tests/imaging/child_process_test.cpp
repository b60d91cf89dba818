#include "imaging/child_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace rasterra {
namespace {

using namespace std::chrono_literals;
using End = ChildOutcome::End;

TEST(ChildProcess, AnswerComesBackWhole) {
  // Larger than a pipe's buffer and the child's first page, with a pattern
  // that shows any byte out of place.
  std::string sent(3'000'001, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  const ChildOutcome outcome =
      RunInChildProcess([&](ChildAnswer& out) { return out.Put(sent.data(), sent.size()); }, nullptr, 60s);
  ASSERT_EQ(outcome.end, End::Answered) << outcome.why;
  ASSERT_EQ(outcome.answer.Size(), sent.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(outcome.answer.Data()), outcome.answer.Size()), sent);
}

TEST(ChildProcess, WhatTheChildDoesStaysInTheChild) {
  int value = 1;
  const ChildOutcome outcome = RunInChildProcess(
      [&](ChildAnswer&) {
        value = 2;
        return true;
      },
      nullptr, 60s);
  EXPECT_EQ(outcome.end, End::Answered);
  EXPECT_EQ(value, 1);
}

struct FailingCase {
  const char* name;
  bool (*work)(ChildAnswer&);
  const char* why;
};

class ChildFailures : public ::testing::TestWithParam<FailingCase> {};

TEST_P(ChildFailures, EndOnlyTheChild) {
  const ChildOutcome outcome = RunInChildProcess(GetParam().work, nullptr, 60s);
  EXPECT_EQ(outcome.end, End::Failed);
  EXPECT_NE(outcome.why.find(GetParam().why), std::string::npos) << outcome.why;
  EXPECT_EQ(outcome.answer.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChildFailures,
    ::testing::Values(
        FailingCase{"NoAnswer", [](ChildAnswer& out) { return !out.Put("partial", 7); }, "gave no answer"},
        FailingCase{"Throws", [](ChildAnswer&) -> bool { throw std::runtime_error("thrown"); }, "gave no answer"},
        FailingCase{"Aborts",
                    [](ChildAnswer&) -> bool {
                      std::abort();
                    },
                    "stopped by signal 6"},
        FailingCase{"Killed",
                    [](ChildAnswer&) -> bool {
                      raise(SIGKILL);
                      return true;
                    },
                    "stopped by signal 9"}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return info.param.name; });

// A child that never ends is killed at the time limit, or as soon as the
// caller asks to stop.
TEST(ChildProcess, LoopingChildIsKilled) {
  const auto loop = [](ChildAnswer&) {
    for (;;) std::this_thread::sleep_for(1s);
    return true;
  };
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunInChildProcess(loop, nullptr, 200ms).end, End::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop = true;
  });
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunInChildProcess(loop, [&] { return stop.load(); }, 60s).end, End::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  stopper.join();
}

}  // namespace
}  // namespace rasterra
