// Assertions on Status values for the tests of every layer: a failure
// shows the whole Status (number, operation, both names, detail), so that a
// wrong number is seen together with where it came from.
//
//   EXPECT_TRUE(IsOk(f.Close()));
//   EXPECT_TRUE(FailsWith(dos.OpenExisting(path, true), 5, Op::kOpen));
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dos/status.h"

namespace tambriel::test {

inline const char* OpName(Op op) {
  switch (op) {
    case Op::kNone: return "None";
    case Op::kFind: return "Find";
    case Op::kOpen: return "Open";
    case Op::kCreate: return "Create";
    case Op::kRead: return "Read";
    case Op::kWrite: return "Write";
    case Op::kSize: return "Size";
    case Op::kTruncate: return "Truncate";
    case Op::kSync: return "Sync";
    case Op::kClose: return "Close";
    case Op::kDelete: return "Delete";
    case Op::kRename: return "Rename";
    case Op::kList: return "List";
    case Op::kLock: return "Lock";
  }
  return "?";
}

inline const char* KindName(StatusKind kind) {
  switch (kind) {
    case StatusKind::kOk: return "ok";
    case StatusKind::kDosError: return "DOS error";
    case StatusKind::kTooLarge: return "too large";
    case StatusKind::kChanged: return "changed";
    case StatusKind::kRefused: return "refused";
    case StatusKind::kWrongReference: return "wrong reference";
  }
  return "?";
}

inline std::string StatusText(const Status& s) {
  if (s.ok()) return "ok";
  std::string out = s.kind() == StatusKind::kDosError ? "error " + std::to_string(s.error())
                                                      : std::string(KindName(s.kind()));
  out += std::string(" at ") + OpName(s.op());
  out += ", dos \"" + s.dos_path().str() + "\", host \"" + s.host_path().str() + "\"";
  if (!s.detail().empty()) out += ", detail \"" + s.detail() + "\"";
  return out;
}

inline const Status& StatusOf(const Status& s) { return s; }
template <class T>
const Status& StatusOf(const Result<T>& r) {
  return r.status();
}

template <class S>
::testing::AssertionResult IsOk(const S& outcome) {
  const Status& s = StatusOf(outcome);
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << StatusText(s);
}

// A failure with this DOS error number, reported as this operation.
template <class S>
::testing::AssertionResult FailsWith(const S& outcome, int error, Op op) {
  const Status& s = StatusOf(outcome);
  if (!s.ok() && s.kind() == StatusKind::kDosError && s.error() == error && s.op() == op) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected error " << error << " at " << OpName(op) << ", got " << StatusText(s);
}

// A failure of this kind (a refusal), reported as this operation.
template <class S>
::testing::AssertionResult FailsWith(const S& outcome, StatusKind kind, Op op) {
  const Status& s = StatusOf(outcome);
  if (!s.ok() && s.kind() == kind && s.op() == op) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << KindName(kind) << " at " << OpName(op)
                                       << ", got " << StatusText(s);
}

}  // namespace tambriel::test
