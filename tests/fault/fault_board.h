// The board the fault loops break again and again, and what may be found
// on it after a broken run: the run's whole result, or the board exactly as
// it was before the run.  Anything else is damage.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/board.h"

// Every file of the drive folder: relative path -> bytes.
using Tree = std::vector<std::pair<std::string, std::string>>;
// FILECFG.DAT and every file of the menu folder: relative path -> bytes.
using BoardState = std::map<std::string, std::string>;

// One run to break: the drive as it is before the run, the state the run
// makes of it when nothing goes wrong, and the calls that clean run makes.
struct Scenario {
  std::string label;
  std::vector<std::string> args;
  // Settings of every run beside the drive and QUICK (the node folders).
  std::vector<std::string> settings;
  Tree before;
  BoardState original;
  BoardState complete;
  std::map<std::string, int> calls;
  // The undo record before the run and after the clean run ("" for none).
  std::string undo_before, undo_after;
  // Run again after a broken run and the next one, it must make the whole
  // result: what the operator does after a failure.  Empty when a retry
  // needs the operator's edit again.
  std::vector<std::string> retry;
  // Whether the retry follows a broken run whose whole result stands, its
  // undo record as the clean run leaves it: an undo that stands has
  // nothing left to undo, however the run ended.
  bool retry_after_success = true;
  // The run puts a board back from a journal: broken, it may leave each
  // file on either side of the journal while the journal stays.
  bool put_back = false;
};

// /C on the fixture board.
const Scenario& CompressScenario();
// /I on the fixture board after an /O whose index was then shuffled.
const Scenario& ImportScenario();
// /U on the fixture board after a /C.
const Scenario& UndoScenario();
// /O on the fixture board as a /C killed in the middle of its commit left
// it: the recovery puts the board back first.
const Scenario& RecoveryScenario();
// The same four on the fixture board with two nodes, C:\NODE1 named by its
// DOS path and NODE2 by another spelling of its own, each with its copy of FILECFG.DAT
// (the second under a lower-case name): the node copies are whole files of
// the same change, so they too must end all as before or all rebuilt.
const Scenario& CompressWithNodesScenario();
const Scenario& ImportWithNodesScenario();
const Scenario& UndoWithNodesScenario();
const Scenario& RecoveryWithNodesScenario();

// Lays |tree| out in |board|'s folder, which must be empty but for the
// folders Board makes.
void LayOut(const Board& board, const Tree& tree);
// A fresh board laid out as |s| finds it, its runs with |s|'s settings.
void Prepare(Board& board, const Scenario& s);
// FILECFG.DAT, every file of the menu folder and every node's copy.
BoardState StateOf(const Board& board);

enum class Outcome { kOriginal, kComplete, kDamaged };
Outcome Classify(const Scenario& s, const BoardState& state);
// Whether every file of |state| is as |s| found it or as it leaves it.
bool EachFileOnOneSide(const Scenario& s, const BoardState& state);
// For failure messages: which files are neither as before nor as rebuilt.
std::string DescribeDamage(const Scenario& s, const BoardState& state);

// The program's own files left in the board folder or a node folder (lock,
// journal, the rebuilt file while it is written), but for the undo record,
// which a rebuild leaves on purpose.
std::vector<std::string> LeftoverFiles(const Board& board);
// The undo record's bytes, "" when there is none.
std::string UndoRecordOf(const Board& board);
