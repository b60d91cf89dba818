#include "imaging/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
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

// Whether `pid` names a process that has not ended (a zombie has).
bool IsRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A parent that is killed (an interrupted run ends with _exit) takes its
// decoding child with it, instead of leaving it running.
TEST(ChildProcess, DiesWithItsParent) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const int out = pipeFds[1];
    RunInChildProcess(
        [out](ChildAnswer&) {
          const pid_t self = getpid();
          (void)!write(out, &self, sizeof self);
          for (;;) pause();
          return true;
        },
        nullptr, 60s);
    _exit(0);
  }
  close(pipeFds[1]);
  pid_t child = 0;
  ASSERT_EQ(read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(pipeFds[0]);
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  // The child is not ours to reap: it has ended once it is a zombie or gone.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = !IsRunning(child);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace rasterra
