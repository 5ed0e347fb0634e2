// The scheduler that the save and the drawing share: outputs in task order
// whatever thread makes them, slots within their bound, the first failure in
// task order, and a run given up without a thread left behind.
#include "convert/task_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quernel {
namespace {

// Each task writes a few outputs, each in a slot of a small set: the caller
// takes every output in task order, and no more slots are ever out, nor
// made, than the set holds, whatever the threads do. With two slots the
// task after the caller's often waits for the one kept for the caller's,
// which it must get as soon as the caller moves on to it.
TEST(OrderedTasks, OutputsInTaskOrderAndSlotsWithinTheirBound) {
  for (const unsigned threads : {1u, 2u, 8u, 8u, 8u, 8u}) {
    constexpr std::size_t kTasks = 1500;
    const std::size_t kSlots = threads == 2 ? 3 : 2;
    OrderedTasks<int> tasks(kTasks, 16, kSlots);
    std::atomic<int> out{0};
    std::atomic<int> mostOut{0};
    std::atomic<int> made{0};
    std::vector<int> taken;
    tasks.Run(
        threads,
        [&](std::size_t task) {
          for (std::size_t k = 0; k < task % 4; ++k) {
            bool fresh = false;
            tasks.AcquireSlot(task, fresh);
            made += fresh;
            const int now = ++out;
            for (int most = mostOut; now > most && !mostOut.compare_exchange_weak(most, now);) {
            }
            if (task % 7 == 0) std::this_thread::yield();
            tasks.Hand(task, static_cast<int>(task * 10 + k));
          }
        },
        [&](int output) {
          --out;
          taken.push_back(output);
        });
    std::vector<int> expected;
    for (std::size_t task = 0; task < kTasks; ++task) {
      for (std::size_t k = 0; k < task % 4; ++k) expected.push_back(static_cast<int>(task * 10 + k));
    }
    EXPECT_EQ(taken, expected) << threads << " threads";
    EXPECT_LE(mostOut.load(), static_cast<int>(kSlots)) << threads << " threads";
    EXPECT_LE(made.load(), static_cast<int>(kSlots)) << threads << " threads";
  }
}

// However slowly the caller takes, no task is begun a window or more past
// the one it is on: what the outputs hold stays a few tasks' worth.
TEST(OrderedTasks, NoTaskIsBegunAWindowPastTheCaller) {
  for (const std::size_t window : {1u, 4u}) {
    constexpr std::size_t kTasks = 300;
    OrderedTasks<std::size_t> tasks(kTasks, window);
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> furthest{0};  // the most a task was begun past the caller
    std::vector<std::size_t> order;
    tasks.Run(
        8,
        [&](std::size_t task) {
          const std::size_t past = task - std::min(task, taken.load());
          for (std::size_t most = furthest; past > most && !furthest.compare_exchange_weak(most, past);) {
          }
          tasks.Hand(task, task);
        },
        [&](std::size_t output) {
          order.push_back(output);
          if (output % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
          ++taken;
        });
    ASSERT_EQ(order.size(), kTasks) << window;
    for (std::size_t k = 0; k < kTasks; ++k) ASSERT_EQ(order[k], k) << window;
    EXPECT_LT(furthest.load(), window) << window;
  }
}

// Task 7 fails first, task 5 after it: the failure told is task 5's, and
// the outputs before it have all been taken.
TEST(OrderedTasks, TheFirstFailureInTaskOrderIsRethrown) {
  OrderedTasks<int> tasks(20, 16);
  std::atomic<bool> sevenFailed{false};
  std::vector<int> taken;
  try {
    tasks.Run(
        8,
        [&](std::size_t task) {
          if (task == 7) {
            sevenFailed = true;
            throw std::runtime_error("7");
          }
          if (task == 5) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!sevenFailed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            throw std::runtime_error("5");
          }
          tasks.Hand(task, static_cast<int>(task));
        },
        [&](int output) { taken.push_back(output); });
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "5");
  }
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The caller gives up (its sink fails) while tasks wait for slots and for
// the window: the failure comes back, and every thread has ended.
TEST(OrderedTasks, AFailingTakerStopsEveryTask) {
  OrderedTasks<int> tasks(1000, 8, 2);
  std::atomic<int> begun{0};
  std::size_t takenCount = 0;
  EXPECT_THROW(tasks.Run(
                   8,
                   [&](std::size_t task) {
                     ++begun;
                     for (int k = 0; k < 3; ++k) {
                       bool fresh = false;
                       tasks.Hand(task, tasks.AcquireSlot(task, fresh));
                     }
                   },
                   [&](int) {
                     if (++takenCount == 10) throw std::runtime_error("sink");
                   }),
               std::runtime_error);
  EXPECT_LT(begun.load(), 1000);  // stopped long before the end
}

TEST(ForEachTask, RunsEveryIndexOnceAndRethrowsAFailure) {
  for (const unsigned threads : {1u, 3u, 16u}) {
    std::vector<std::atomic<int>> runs(500);
    ForEachTask(runs.size(), threads, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
      ASSERT_EQ(runs[i].load(), 1) << i << ", " << threads << " threads";
  }
  ForEachTask(0, 4, [](std::size_t) { FAIL() << "no work for no tasks"; });
  // Work of a millisecond but the failing one: all of it would take a second.
  std::atomic<int> begun{0};
  EXPECT_THROW(ForEachTask(3000, 4,
                           [&](std::size_t i) {
                             ++begun;
                             if (i == 3) throw std::runtime_error("3");
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }),
               std::runtime_error);
  EXPECT_LT(begun.load(), 3000);  // no work begun once the failure is known
}

}  // namespace
}  // namespace quernel
