// Breaks a rebuild at every file-related system call it makes, over real
// I/O: strace fails the call once, or every call of that kind from there
// on, or kills the run there, or brings Ctrl-C or SIGTERM there.  Whatever happens,
// FILECFG.DAT and the menu files must end either rebuilt or as they were,
// a run may only end with 0 when they are rebuilt, and once the next run
// is over none of the program's own files is left in the board folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fault/fault_board.h"
#include "support/traced_run.h"
#include "support/process.h"

namespace {

enum class Loop { kFailOnce, kFailFromThenOn, kKill, kInterrupt, kTerminate };

struct LoopCase {
  std::string label;
  const Scenario& (*scenario)();
  Loop loop;
  std::string run;  // the scenario's name, known before it is built
};

// Every point while that is cheap; for a call made more often than that,
// the first, the last and evenly spread points between.
std::vector<int> Points(int calls) {
  constexpr int kEveryPointUpTo = 300;
  constexpr int kSampled = 150;
  std::vector<int> points;
  if (calls <= kEveryPointUpTo) {
    for (int n = 1; n <= calls; ++n) points.push_back(n);
    return points;
  }
  for (int i = 0; i < kSampled; ++i) {
    points.push_back(1 + static_cast<int>(static_cast<int64_t>(calls - 1) * i / (kSampled - 1)));
  }
  return points;
}

std::vector<std::string> Injection(Loop loop, const std::string& kind, int n) {
  std::string what;
  switch (loop) {
    case Loop::kFailOnce:
    case Loop::kFailFromThenOn:
      what = IsWriteCall(kind) ? "error=ENOSPC" : "error=EIO";
      break;
    case Loop::kKill:
      what = "signal=SIGKILL";
      break;
    case Loop::kInterrupt:
      what = "signal=SIGINT";
      break;
    case Loop::kTerminate:
      what = "signal=SIGTERM";
      break;
  }
  std::string when = "when=" + std::to_string(n) + (loop == Loop::kFailFromThenOn ? "+" : "");
  return {"-e", "trace=" + kind, "-e", "inject=" + kind + ":" + what + ":" + when};
}

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::kOriginal:
      return "as before";
    case Outcome::kComplete:
      return "rebuilt";
    case Outcome::kDamaged:
      return "damaged";
  }
  return "?";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

// Whether |left| is the undo record |want|: the same bytes, or the whole
// journal it was cut back from, which a commit whose cut failed leaves and
// which reads as the same record.
bool SameUndoRecord(const std::string& left, const std::string& want) {
  return left == want || (!want.empty() && left.size() > want.size() && left.starts_with(want));
}

// Checks one point and says what went wrong, or returns "".
std::string CheckPoint(const Scenario& s, Loop loop, const std::string& kind, int n) {
  Board board;
  Prepare(board, s);
  const ToolResult faulty = RunTraced(board, Injection(loop, kind, n), s.args);
  const BoardState after_fault = StateOf(board);
  const Outcome outcome = Classify(s, after_fault);
  const std::vector<std::string> left = LeftoverFiles(board);
  const std::string undo_left = UndoRecordOf(board);
  const bool journal_left = std::find(left.begin(), left.end(), "TAMBRIEL.JNL") != left.end();

  std::ostringstream why;
  auto fail = [&](const std::string& what) {
    if (why.tellp() == 0) {
      why << kind << " at call " << n << ": exit " << faulty.exit_code << ", board "
          << Name(outcome) << ", left " << Joined(left) << "\n";
    }
    why << "  " << what << "\n";
  };

  if (faulty.exit_code == 0 && outcome != Outcome::kComplete) {
    fail("ended with 0 without a complete rebuild");
  }
  // The undo record changes only once the run's change stands, and then
  // to what the clean run leaves (or, cut short, it stays as it was).
  if (undo_left != s.undo_before &&
      (outcome != Outcome::kComplete || !SameUndoRecord(undo_left, s.undo_after))) {
    fail(std::string("the undo record is ") + (undo_left.empty() ? "gone" : "a new one") +
         " on a board " + Name(outcome));
  }
  if (faulty.exit_code == 0 && !SameUndoRecord(undo_left, s.undo_after)) {
    fail("ended with 0 without the clean run's undo record");
  }
  // A put-back that stops halfway leaves its journal to finish it, with
  // each file on one side or the other.
  const bool half_put_back = s.put_back && journal_left && EachFileOnOneSide(s, after_fault);
  switch (loop) {
    case Loop::kFailOnce:
      if (outcome == Outcome::kDamaged && !half_put_back) {
        fail("damaged:" + DescribeDamage(s, after_fault));
      }
      if (!s.put_back &&
          (journal_left || std::count(left.begin(), left.end(), "TAMBRIEL.NEW"))) {
        fail("one failure left a journal or a rebuilt file behind");
      }
      break;
    case Loop::kFailFromThenOn:
    case Loop::kKill:
      break;
    case Loop::kInterrupt:
      if (faulty.exit_code == 128 + 2) {
        // Ctrl-C before the program could catch it: it never began.
        if (outcome != Outcome::kOriginal) fail("killed by Ctrl-C before start, yet changed");
      } else if (faulty.exit_code != 0 && faulty.exit_code != 255) {
        fail("Ctrl-C must end with 255 (or 0 when it came too late to stop anything)");
      }
      if (faulty.exit_code == 255 && faulty.screen.find("^C") == std::string::npos) {
        fail("ended by Ctrl-C without showing ^C");
      }
      if (outcome == Outcome::kDamaged && !half_put_back) {
        fail("damaged:" + DescribeDamage(s, after_fault));
      }
      if (!left.empty() && !(s.put_back && journal_left)) fail("Ctrl-C left files behind");
      break;
    case Loop::kTerminate:
      // The run cleans up and then ends by the signal, as it would have
      // without a handler; one that came too late to stop anything, with 0.
      if (faulty.exit_code != 0 && faulty.exit_code != 128 + 15) {
        fail("SIGTERM must end the run by that signal");
      }
      if (outcome == Outcome::kDamaged && !half_put_back) {
        fail("damaged:" + DescribeDamage(s, after_fault));
      }
      if (!left.empty() && !(s.put_back && journal_left)) fail("SIGTERM left files behind");
      break;
  }
  if (loop == Loop::kInterrupt || loop == Loop::kTerminate) return why.str();

  // The next run puts back what a journal says, and takes over the lock
  // of a run that is gone; /O itself leaves FILECFG.DAT and the menus alone.
  const ToolResult next = board.Run({"/O"});
  const BoardState recovered = StateOf(board);
  const Outcome final_outcome = Classify(s, recovered);
  if (next.exit_code != 0) fail("the next run ended with " + std::to_string(next.exit_code));
  if (final_outcome == Outcome::kDamaged) {
    fail("damaged after the next run:" + DescribeDamage(s, recovered));
  }
  if (faulty.exit_code == 0 && final_outcome != Outcome::kComplete) {
    fail("the next run undid a run that had ended with 0");
  }
  if (!journal_left && recovered != after_fault) {
    fail("the next run changed a board for which no journal was left");
  }
  if (!LeftoverFiles(board).empty()) {
    fail("left after the next run: " + Joined(LeftoverFiles(board)));
  }
  if (!journal_left && UndoRecordOf(board) != undo_left) {
    fail("the next run changed the undo record");
  }
  const bool all_stands =
      final_outcome == Outcome::kComplete && SameUndoRecord(UndoRecordOf(board), s.undo_after);
  if (!s.retry.empty() && (!all_stands || s.retry_after_success)) {
    const ToolResult again = board.Run(s.retry);
    if (again.exit_code != 0 || Classify(s, StateOf(board)) != Outcome::kComplete) {
      fail("running it again did not complete it (exit " + std::to_string(again.exit_code) +
           "):\n" + again.screen);
    }
  }
  return why.str();
}

std::string CaseName(const LoopCase& c) { return c.run + c.label; }

// Keeps test names readable in ctest's listing.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << CaseName(c); }

class FaultLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(FaultLoop, BoardEndsRebuiltOrAsItWas) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  const LoopCase& c = GetParam();
  const Scenario& s = c.scenario();

  std::vector<std::string> failures;
  std::ostringstream covered;
  int points_run = 0;
  // The broken run, then (but after a signal the run handles) the next run
  // and the retry.
  const bool handled_signal = c.loop == Loop::kInterrupt || c.loop == Loop::kTerminate;
  const int runs_per_point = handled_signal ? 1 : 2 + (s.retry.empty() ? 0 : 1);
  for (const auto& [kind, calls] : s.calls) {
    const std::vector<int> points = Points(calls);
    for (int n : points) {
      std::string failure = CheckPoint(s, c.loop, kind, n);
      if (!failure.empty()) failures.push_back(failure);
      ++points_run;
    }
    covered << " " << kind << " " << points.size() << "/" << calls;
  }
  std::cout << "[fault] " << s.label << " " << c.label << ": " << points_run << " points, "
            << points_run * runs_per_point << " runs of the tool, over " << s.calls.size()
            << " call kinds (points/calls):" << covered.str() << "\n";

  std::string shown;
  for (size_t i = 0; i < failures.size() && i < 12; ++i) shown += failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << points_run
                                << " points went wrong; the first of them:\n"
                                << shown;
}

// Every loop on every run, on a board without nodes and on one with them.
std::vector<LoopCase> AllCases() {
  const std::pair<const char*, const Scenario& (*)()> runs[] = {
      {"Compress", CompressScenario},
      {"Import", ImportScenario},
      {"Undo", UndoScenario},
      {"Recovery", RecoveryScenario},
      {"CompressWithNodes", CompressWithNodesScenario},
      {"ImportWithNodes", ImportWithNodesScenario},
      {"UndoWithNodes", UndoWithNodesScenario},
      {"RecoveryWithNodes", RecoveryWithNodesScenario}};
  const std::pair<const char*, Loop> loops[] = {{"FailOnce", Loop::kFailOnce},
                                                {"FailFromThenOn", Loop::kFailFromThenOn},
                                                {"Killed", Loop::kKill},
                                                {"Interrupted", Loop::kInterrupt},
                                                {"Terminated", Loop::kTerminate}};
  std::vector<LoopCase> cases;
  for (const auto& [run, scenario] : runs) {
    for (const auto& [label, loop] : loops) cases.push_back(LoopCase{label, scenario, loop, run});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rebuilds, FaultLoop, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<LoopCase>& p) {
                           return CaseName(p.param);
                         });

// Which calls the runs make, so a change that brings a new kind shows here.
TEST(FaultLoopCoverage, RunsMakeTheExpectedKindsOfCall) {
  ASSERT_TRUE(StraceCanTrace()) << "strace must be installed and able to trace";
  for (const Scenario* s :
       {&CompressScenario(), &ImportScenario(), &UndoScenario(), &RecoveryScenario(),
        &CompressWithNodesScenario(), &UndoWithNodesScenario()}) {
    std::vector<std::string> made, not_made;
    for (const std::string& kind : FileCallKinds()) {
      (s->calls.count(kind) ? made : not_made).push_back(kind);
    }
    std::cout << "[fault] " << s->label << " makes: " << Joined(made) << "\n"
              << "[fault] " << s->label << " never makes: " << Joined(not_made) << "\n";
    // The commit's own steps must be among them, or the loops miss it.
    for (const char* kind :
         {"openat", "pwrite64", "fsync", "rename", "renameat2", "unlink", "getdents64"}) {
      EXPECT_GT(s->calls.count(kind), 0u) << s->label << " makes no " << kind;
    }
  }
}

}  // namespace
