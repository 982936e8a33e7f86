// The error value: what a failure carries survives copies and moves, and
// a success stays one whatever is said of it.
#include "dos/status.h"

#include <gtest/gtest.h>

#include <utility>

#include "dos/dos_error.h"

using namespace tambriel;

namespace {

// Each field gets a value unlike its default, so one that a copy or move drops shows up.
// ExpectTheFailure spells out the same values: change the two together.
Status Failure() {
  return Status(doserr::kAccessDenied, Op::kOpen, HostPath("/board/FILECFG.DAT"))
      .Named(DosPath("C:\\BBS\\FILECFG.DAT"))
      .WithDetail("The File Is Read-Only")
      .WithErrno(13);
}

void ExpectTheFailure(const Status& s) {
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), doserr::kAccessDenied);
  EXPECT_EQ(s.op(), Op::kOpen);
  EXPECT_EQ(s.host_path().str(), "/board/FILECFG.DAT");
  EXPECT_EQ(s.dos_path().str(), "C:\\BBS\\FILECFG.DAT");
  EXPECT_EQ(s.detail(), "The File Is Read-Only");
  EXPECT_EQ(s.host_errno(), 13);
}

TEST(StatusTest, ACopyCarriesEverythingAndIsItsOwn) {
  const Status original = Failure();
  Status copy = original;
  ExpectTheFailure(copy);
  // The setters change the copy in place. If it shared storage with the original, the original
  // would now say "Another", kWrite and /elsewhere.
  copy.WithDetail("Another").As(Op::kWrite).AtHost(HostPath("/elsewhere"));
  ExpectTheFailure(original);

  Status assigned;
  assigned = original;
  ExpectTheFailure(assigned);
  assigned = Status::Ok();
  EXPECT_TRUE(assigned.ok());
  ExpectTheFailure(original);

  // An assignment that released its own data before reading the source would lose everything here,
  // as both sides are one object.
  Status self = Failure();
  const Status& alias = self;
  self = alias;
  ExpectTheFailure(self);
}

TEST(StatusTest, AMoveCarriesEverything) {
  Status from = Failure();
  Status to = std::move(from);
  ExpectTheFailure(to);
  Status again;
  again = std::move(to);
  ExpectTheFailure(again);
  // A Result made from a failed Status is a failure too, and TakeStatus hands the same error back
  // whole after the third move.
  Result<int> result(std::move(again));
  EXPECT_FALSE(result.ok());
  ExpectTheFailure(result.TakeStatus());
}

TEST(StatusTest, ASuccessSaysNothingAndStaysOne) {
  Status s = Status::Ok();
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.error(), 0);
  EXPECT_EQ(s.op(), Op::kNone);
  EXPECT_TRUE(s.dos_path().empty());
  EXPECT_TRUE(s.host_path().empty());
  EXPECT_TRUE(s.detail().empty());
  // Names are only ever given to failures; a detail or an operation said
  // of a success leaves it one.
  s.Named(DosPath("C:\\X")).WithHost(HostPath("/x")).AtHost(HostPath("/y"));
  EXPECT_TRUE(s.dos_path().empty());
  EXPECT_TRUE(s.host_path().empty());
  s.WithDetail("Detail").As(Op::kRead).WithErrno(5);
  EXPECT_TRUE(s.ok());
  // The error code alone decides: 0 is a success even with an operation given.
  EXPECT_TRUE(Status(0, Op::kRead).ok());
}

TEST(StatusTest, NamesAreGivenOnceButAtHostOverrides) {
  Status s(doserr::kFileNotFound, Op::kFind);
  s.Named(DosPath("C:\\FIRST")).Named(DosPath("C:\\SECOND"));
  s.WithHost(HostPath("/first")).WithHost(HostPath("/second"));
  EXPECT_EQ(s.dos_path().str(), "C:\\FIRST");
  EXPECT_EQ(s.host_path().str(), "/first");
  // WithHost fills an empty path and leaves a set one, so /second was dropped; AtHost replaces
  // what is there, so /first becomes /third.
  s.AtHost(HostPath("/third"));
  EXPECT_EQ(s.host_path().str(), "/third");
}

}  // namespace
