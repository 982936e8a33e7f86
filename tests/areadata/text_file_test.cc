// Text files: the line-read and integer-read rules, CR LF output with no
// end-of-file byte, appending after a Ctrl-Z, statements of several pieces
// checked once, and failures that name the file.
#include "areadata/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "dos/dos_error.h"
#include "support/drive_c.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Call;
using tambriel::test::FailsWith;
using tambriel::test::IsOk;

namespace {

using namespace std::string_literals;

// Fixture for the TextFile tests. A test puts raw bytes at a host path with WriteFileBytes, opens
// the same file by its DOS name through dos_ and At, and then checks what the reads return or,
// with ReadFileBytes, what the writes left on the disk. The two spellings often differ in case, as
// FILECFG.IDX and Filecfg.idx do, so the name lookup is exercised as well. Failures are injected
// through disk_.
class TextFiles : public tambriel::test::OnDriveC {
 protected:
  // Reads the file as the import phase reads FILECFG.IDX.
  std::vector<std::string> Lines(const std::string& content, size_t capacity = 66) {
    WriteFileBytes(Host("FILECFG.IDX"), content);
    TextFile f(dos_, At("Filecfg.idx"));
    EXPECT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
    std::vector<std::string> lines;
    // Eof is asked before each read, so an empty file or a leading Ctrl-Z gives no lines, not one
    // empty line. The bound of 100 ends the loop if a broken reader stops advancing; no case here
    // comes near it.
    while (!f.Eof() && lines.size() < 100) {
      lines.push_back(f.ReadString(capacity));
      // ReadString stops in front of the CR, so without this call the next read would return an
      // empty string at the same CR. It also drops whatever part of the line lay beyond the
      // capacity.
      f.SkipRestOfLine();
    }
    EXPECT_TRUE(IsOk(f.Close()));
    return lines;
  }
};

// One input and the lines that the loop in Lines must return for it at the default capacity of 66.
struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(TextFiles, ReadsLinesByTheLineReadRule) {
  const std::string a66(66, 'A');
  // 68 bytes without a CR, two more than the capacity: the whole text counts as one line, and its
  // last two bytes are skipped.
  const std::string lf_only = "FIRST AREA\nSECOND AREA\nTHIRD AREA\nFOURTH AREA\nFIFTH AREA\n"
                              "SIXTH AREA\n";
  // A line ends at a CR together with at most one LF directly behind it. In "ONE\r\n\nTWO" the
  // first LF goes with the CR and the second becomes the first byte of the next line; in
  // "ONE\r\r\nTWO" the second CR ends an empty line. Of a last line of 67 characters, 66 are
  // returned and the skip takes the B, so no second line appears. The s suffix keeps the zero byte
  // inside the string, where a plain literal would end at it.
  const LineCase cases[] = {
      {"CR LF lines", "GENERAL FILES\r\nUTILITIES\r\n", {"GENERAL FILES", "UTILITIES"}},
      {"a last line without CR LF", "GENERAL FILES\r\nUTILITIES", {"GENERAL FILES", "UTILITIES"}},
      {"an empty line", "ONE\r\n\r\nTWO\r\n", {"ONE", "", "TWO"}},
      {"only a line end", "\r\n", {""}},
      {"an empty file", "", {}},
      {"blanks kept", "  ONE  \r\n ", {"  ONE  ", " "}},
      {"CR alone ends a line", "ONE\rTWO\r", {"ONE", "TWO"}},
      {"one LF belongs to the CR", "ONE\r\n\nTWO\r\n", {"ONE", "\nTWO"}},
      {"CR CR LF", "ONE\r\r\nTWO", {"ONE", "", "TWO"}},
      {"LF CR", "ONE\n\rTWO", {"ONE\n", "TWO"}},
      {"LF alone is an ordinary byte", "ONE\nTWO\n", {"ONE\nTWO\n"}},
      {"LF-only lines: 66 bytes, then the rest skipped", lf_only, {lf_only.substr(0, 66)}},
      {"80 characters give 66, the next line is read whole",
       a66 + "BBBBBBBBBBBBBB\r\nNEXT AREA\r\n", {a66, "NEXT AREA"}},
      {"exactly 66 characters", a66 + "\r\nNEXT AREA\r\n", {a66, "NEXT AREA"}},
      {"67 characters, last line", a66 + "B", {a66}},
      {"Ctrl-Z ends the file", "ONE\r\n\x1ATWO\r\n", {"ONE"}},
      {"Ctrl-Z inside a line", "ONE\x1ATWO\r\nTHREE\r\n", {"ONE"}},
      {"Ctrl-Z after CR", "ONE\r\x1A\nTWO", {"ONE"}},
      {"Ctrl-Z first", "\x1A" "ONE\r\n", {}},
      {"Ctrl-Z within the skipped rest of a line", a66 + "BB\x1A\r\nTWO\r\n", {a66}},
      {"other control bytes are characters", "\x01\t\x00\x7F\xFF\r\n"s,
       {"\x01\t\x00\x7F\xFF"s}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.content), c.lines);
  }
}

// Reading in pieces of 5 shows that bytes beyond the capacity stay for the next read: ABCDE, then
// FG, then nothing until SkipRestOfLine has passed the CR LF.
TEST_F(TextFiles, ReadStringStopsAtItsCapacityAndLeavesTheRest) {
  WriteFileBytes(Host("FILECFG.IDX"), "ABCDEFG\r\nH");
  TextFile f(dos_, At("FILECFG.IDX"));
  ASSERT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
  EXPECT_EQ(f.ReadString(5), "ABCDE");
  EXPECT_EQ(f.ReadString(5), "FG");
  EXPECT_EQ(f.ReadString(5), "");  // at the CR, which stays
  // An empty string from ReadString does not mean the end of the file; only Eof tells an empty
  // rest of a line from the end.
  EXPECT_FALSE(f.Eof());
  f.SkipRestOfLine();
  EXPECT_EQ(f.ReadString(5), "H");
  EXPECT_TRUE(f.Eof());
  // At the end, both reading and skipping do nothing and raise no failure, so a caller may run one
  // step too far.
  EXPECT_EQ(f.ReadString(5), "");
  f.SkipRestOfLine();
  EXPECT_TRUE(f.Eof());
}

TEST_F(TextFiles, EndOfFileTestConsumesNothing) {
  // The literal is split because B is a hex digit and would otherwise be taken into the escape.
  WriteFileBytes(Host("FILECFG.IDX"), "A\x1A" "B");
  TextFile f(dos_, At("FILECFG.IDX"));
  ASSERT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
  EXPECT_FALSE(f.Eof());
  // Asking twice matters: if Eof consumed the byte it looks at, the read below would not return A.
  // The same holds for the Ctrl-Z, which must still end the file at the second question.
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.ReadString(66), "A");
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadString(66), "");
}

// The length of reads is also the number of ReadInteger calls made on the one open file, so a case
// can check where a read leaves off.
struct IntegerCase {
  const char* what;
  std::string content;
  std::vector<std::pair<int32_t, int>> reads;  // value and error of each read
};

TEST_F(TextFiles, ReadsIntegersByTheIntegerReadRule) {
  const std::string zeros32(32, '0');
  // A refused number still sets the value, to 0.
  const std::vector<std::pair<int32_t, int>> invalid = {{0, doserr::kInvalidNumber}};
  // Leading blanks, control bytes and line ends are skipped, then a run goes up to the next such
  // byte or Ctrl-Z. "12 -3\r\n$1F\r\n" gives 12, -3 and 31, and a fourth read at the end gives 0
  // without an error. A decimal magnitude is checked before its sign, so -2147483648 is refused,
  // while hex may fill 32 bits and $FFFFFFFF is -1. With 32 zeros before "7 8", the 7 is the 33rd
  // byte and is dropped, giving 0 and then 8.
  const IntegerCase cases[] = {
      {"the count file as written", "57\r\n", {{57, 0}}},
      {"blanks, line end, 57, blanks", "   \r\n  57   ", {{57, 0}}},
      {"tabs and control bytes first", "\t\x01\x1F\x00 57"s, {{57, 0}}},
      {"zero", "0\r\n", {{0, 0}}},
      {"an empty file", "", {{0, 0}}},
      {"only blanks and line ends", "  \r\n \t ", {{0, 0}}},
      {"Ctrl-Z before the number", " \x1A" "57", {{0, 0}}},
      {"Ctrl-Z ends the number", "5\x1A" "7", {{5, 0}}},
      {"a letter behind the digits", "57a\r\n", invalid},
      {"a letter behind the digits, blank first", " 57x", invalid},
      {"a letter, a blank later", "57 a", {{57, 0}, invalid[0]}},
      {"two numbers", "12 -3\r\n$1F\r\n", {{12, 0}, {-3, 0}, {31, 0}, {0, 0}}},
      {"plus sign", "+57", {{57, 0}}},
      {"minus sign", "-57", {{-57, 0}}},
      {"minus zero", "-0", {{0, 0}}},
      {"leading zeros", "0057", {{57, 0}}},
      {"a sign alone", "+", invalid},
      {"a minus alone", "-", invalid},
      {"two signs", "--5", invalid},
      {"a sign inside", "5+7", invalid},
      {"hex", "$39", {{57, 0}}},
      {"hex, lower case", "$ff", {{255, 0}}},
      {"hex, upper case", "$FF", {{255, 0}}},
      {"hex, mixed case", "$aBcD", {{0xABCD, 0}}},
      {"hex with a sign", "-$10", {{-16, 0}}},
      {"hex with a plus", "+$10", {{16, 0}}},
      {"a dollar alone", "$", invalid},
      {"a sign behind the dollar", "$-10", invalid},
      {"not a hex digit", "$1G", invalid},
      {"hex digits without the dollar", "FF", invalid},
      {"C-style hex", "0x39", invalid},
      {"a decimal point", "5.0", invalid},
      {"a byte above 0x7F", "57\xB0", invalid},
      {"DEL is part of the run", "57\x7F", invalid},
      {"the largest decimal", "2147483647", {{2147483647, 0}}},
      {"one more", "2147483648", invalid},
      {"the largest negative decimal", "-2147483647", {{-2147483647, 0}}},
      {"a magnitude too large", "-2147483648", invalid},
      {"far too large", "99999999999", invalid},
      {"the largest hex", "$7FFFFFFF", {{2147483647, 0}}},
      {"all 32 bits", "$FFFFFFFF", {{-1, 0}}},
      {"the top bit", "$80000000", {{INT32_MIN, 0}}},
      {"33 bits", "$100000000", invalid},
      {"hex with leading zeros", "$000000039", {{57, 0}}},
      {"more than 16 bits", "65593", {{65593, 0}}},
      // Only the first 32 bytes of a run count; the rest is consumed.
      {"32 bytes", std::string(30, '0') + "57", {{57, 0}}},
      {"33 bytes, the last one dropped", zeros32 + "7 8", {{0, 0}, {8, 0}}},
      {"a letter behind the first 32 bytes", zeros32 + "ABC", {{0, 0}, {0, 0}}},
      {"a long run overflows", std::string("1").append(40, '0'), invalid},
      {"a letter within the first 32 bytes", std::string(31, '0') + "X5", invalid},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Host("TAMBRIEL.NUM"), c.content);
    TextFile f(dos_, At("tambriel.num"));
    ASSERT_TRUE(IsOk(f.OpenRead(kMostCountFileBytes)));
    for (size_t i = 0; i < c.reads.size(); ++i) {
      // A value that no case expects, so a read that leaves the variable untouched is noticed.
      int32_t value = 12345;
      Status s = f.ReadInteger(&value);
      EXPECT_EQ(s.error(), c.reads[i].second) << "read " << i;
      EXPECT_EQ(value, c.reads[i].first) << "read " << i;
      // A failed read must name the file in both forms, as the program asked for it and as it lies
      // on the host.
      if (!s.ok()) {
        EXPECT_EQ(s.op(), Op::kRead);
        EXPECT_EQ(s.dos_path(), DosPath("tambriel.num"));
        EXPECT_EQ(s.host_path(), HostPath(Host("TAMBRIEL.NUM")));
      }
    }
  }
}

// ReadInteger stops at the blank behind 57 and leaves " areas" and the line end, so a caller that
// wants the next line must call SkipRestOfLine first.
TEST_F(TextFiles, AnIntegerThenTheRestOfItsLine) {
  WriteFileBytes(Host("TAMBRIEL.NUM"), " 57 areas\r\nAREA\r\n");
  TextFile f(dos_, At("TAMBRIEL.NUM"));
  ASSERT_TRUE(IsOk(f.OpenRead(kMostCountFileBytes)));
  int32_t value = 0;
  EXPECT_TRUE(IsOk(f.ReadInteger(&value)));
  EXPECT_EQ(value, 57);
  f.SkipRestOfLine();
  EXPECT_EQ(f.ReadString(66), "AREA");
}

// Reading needs no right to write, unlike Create and OpenAppend, which refuse such a file.
TEST_F(TextFiles, OpenForReadingIgnoresTheReadOnlyAttribute) {
  WriteFileBytes(Host("FILECFG.IDX"), "ONE\r\n");
  MakeReadOnly(Host("FILECFG.IDX"));
  TextFile f(dos_, At("filecfg.idx"));
  EXPECT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
  EXPECT_EQ(f.ReadString(66), "ONE");
}

TEST_F(TextFiles, WritesLinesWithCrLfAndNoEndOfFileByte) {
  TextFile f(dos_, At("TAMBRIEL.NUM"));
  ASSERT_TRUE(IsOk(f.Create()));
  f.WriteInteger(57);
  f.WriteLineEnd();
  // The write calls return nothing; a failure is held until TakeError, which is asked once after
  // the pieces of a statement.
  ASSERT_TRUE(IsOk(f.TakeError()));
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.NUM")), "57\r\n");

  // A closed TextFile can be opened again, and creating without writing replaces the former
  // contents with an empty file.
  ASSERT_TRUE(IsOk(f.Create()));
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.NUM")), "");

  TextFile lst(dos_, At("Filecfg.lst"));
  ASSERT_TRUE(IsOk(lst.Create()));
  lst.WriteText("  1  ");
  lst.WriteText("GENERAL FILES");
  lst.WriteLineEnd();
  lst.WriteLineEnd();
  lst.WriteText("");
  // The empty piece before it adds nothing, and Close adds no line end, so the file ends with the
  // T of LAST.
  lst.WriteText("LAST");
  ASSERT_TRUE(IsOk(lst.TakeError()));
  ASSERT_TRUE(IsOk(lst.Close()));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "  1  GENERAL FILES\r\n\r\nLAST");
}

TEST_F(TextFiles, WritesIntegersInDecimal) {
  // 65535 must not wrap to a negative 16-bit number. The last value can be written but not read
  // back in decimal, because ReadInteger refuses its magnitude.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},         {7, "7"},           {57, "57"},         {200, "200"},
      {-1, "-1"},       {-57, "-57"},       {32767, "32767"},   {-32768, "-32768"},
      {65535, "65535"}, {-2147483648LL, "-2147483648"},
  };
  TextFile f(dos_, At("NUMBERS.TXT"));
  ASSERT_TRUE(IsOk(f.Create()));
  std::string expected;
  for (const auto& [value, text] : cases) {
    f.WriteInteger(value);
    f.WriteLineEnd();
    expected += std::string(text) + "\r\n";
  }
  ASSERT_TRUE(IsOk(f.TakeError()));
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("NUMBERS.TXT")), expected);
}

// 20,000 small pieces make about 285,000 bytes. The changing number of dots varies the line
// lengths, so pieces do not fall at regular offsets.
TEST_F(TextFiles, ALongOutputArrivesWhole) {
  TextFile f(dos_, At("FILECFG.LST"));
  ASSERT_TRUE(IsOk(f.Create()));
  std::string expected;
  for (int i = 1; i <= 5000; ++i) {
    const std::string name = "AREA NUMBER " + std::to_string(i) + std::string(i % 70, '.');
    f.WriteInteger(i);
    f.WriteText(" ");
    f.WriteText(name);
    f.WriteLineEnd();
    ASSERT_TRUE(IsOk(f.TakeError())) << "line " << i;
    expected += std::to_string(i) + " " + name + "\r\n";
  }
  ASSERT_TRUE(IsOk(f.Close()));
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts in full.
  EXPECT_TRUE(ReadFileBytes(Host("FILECFG.LST")) == expected);
}

// The old file stays whole until the new one is closed, and then the new
// one stands under the old one's name; dropped unclosed, the new one goes
// and the old one stays.
TEST_F(TextFiles, CreateReplacesAnExistingFileAtTheClose) {
  const std::string old = "an older and much longer listing\r\n\x1A";
  const std::string big(300 * 1024, 'x');  // more than is held back
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "dropped");
    WriteFileBytes(Host("filecfg.lst"), old);
    {
      // The inner block sets the lifetime of f: in the second round its destructor, with no Close
      // before it, is what drops the new file.
      TextFile f(dos_, At("Filecfg.lst"));
      ASSERT_TRUE(IsOk(f.Create()));
      f.WriteText("NEW");
      f.WriteLineEnd();
      f.WriteText(big);
      ASSERT_TRUE(IsOk(f.TakeError()));
      // The big piece has already gone to the disk by now, so the old contents can only survive if
      // the new ones are kept apart from them.
      EXPECT_EQ(ReadFileBytes(Host("filecfg.lst")), old);
      if (close) {
        ASSERT_TRUE(IsOk(f.Close()));
        EXPECT_FALSE(f.is_open());
      }
    }
    // One name in the folder means no working file is left over in either round. It is still in
    // lower case, so the replacement took the name of the file it found, not the spelling given to
    // At.
    EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"filecfg.lst"});
    EXPECT_TRUE(ReadFileBytes(Host("filecfg.lst")) == (close ? "NEW\r\n" + big : old));
  }
  // Where there was no file, a dropped one leaves none.
  {
    TextFile f(dos_, At("Menus.err"));
    ASSERT_TRUE(IsOk(f.Create()));
    f.WriteText("Menu error log");
    ASSERT_TRUE(IsOk(f.TakeError()));
  }
  EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"filecfg.lst"});
}

// A close that cannot put the new file in place fails, closes it all the
// same and leaves the old file as it was.
TEST_F(TextFiles, ACloseThatCannotPutTheNewFileInPlaceLeavesTheOld) {
  struct Case {
    Call call;
    int err;
    int dos_error;
    Op op;
  };
  // Each failure hits a different step of Close, the sync or the rename, and the status must carry
  // the operation that failed, not a general close.
  const Case cases[] = {
      {Call::kSync, EIO, doserr::kGeneralFailure, Op::kSync},
      {Call::kRename, EACCES, doserr::kAccessDenied, Op::kRename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tambriel::test::CallName(c.call));
    WriteFileBytes(Host("FILECFG.LST"), "old listing");
    {
      TextFile f(dos_, At("Filecfg.lst"));
      ASSERT_TRUE(IsOk(f.Create()));
      f.WriteText("NEW");
      ASSERT_TRUE(IsOk(f.TakeError()));
      // Armed only after the writes were checked, so the failure falls within Close.
      disk_.FailNth(c.call, 1, c.err);
      Status closed = f.Close();
      EXPECT_TRUE(FailsWith(closed, c.dos_error, c.op));
      EXPECT_EQ(closed.dos_path(), DosPath("Filecfg.lst"));
      EXPECT_EQ(closed.host_path().str(), Host("FILECFG.LST"));
      EXPECT_FALSE(f.is_open());
      // The failed Close has already given up the file, so it cannot be retried; a second one
      // reports that nothing is open.
      EXPECT_EQ(f.Close().error(), doserr::kFileNotOpen);
      // Checked here and again after the block, since the destructor of f must not put the new
      // file in place either.
      EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "old listing");
    }
    EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "old listing");
    EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"FILECFG.LST"});
  }
}

TEST_F(TextFiles, CreateRefusesAReadOnlyFile) {
  WriteFileBytes(Host("FILECFG.LST"), "kept");
  MakeReadOnly(Host("FILECFG.LST"));
  TextFile f(dos_, At("Filecfg.lst"));
  // The refusal comes at Create, before a piece is written, not at the Close that would replace
  // the file.
  Status created = f.Create();
  EXPECT_TRUE(FailsWith(created, doserr::kAccessDenied, Op::kCreate));
  EXPECT_EQ(created.dos_path(), DosPath("Filecfg.lst"));
  EXPECT_EQ(created.host_path(), HostPath(Host("FILECFG.LST")));
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(FailsWith(f.OpenAppend(), doserr::kAccessDenied, Op::kOpen));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "kept");
}

TEST_F(TextFiles, AStatementKeepsItsFirstFailureAndLaterPiecesDoNothing) {
  TextFile f(dos_, At("FILECFG.LST"));
  ASSERT_TRUE(IsOk(f.Create()));
  const std::string big(300 * 1024, 'x');  // more than the file holds back
  // The first write fails with a full disk, and every later one would fail
  // as well, with another number.
  disk_.FailNth(Call::kWriteAt, 1, ENOSPC);
  disk_.hook = [](const tambriel::test::CallInfo& call) {
    return call.call == Call::kWriteAt ? tambriel::test::Action::Fail(EBUSY)
                                       : tambriel::test::Action::Pass();
  };
  // Counted before the statement, so the checks below can tell one attempted write from several.
  const int writes = disk_.Count(Call::kWriteAt);
  // Being larger than what is held back, this piece reaches the disk at once and meets the full
  // disk. The three pieces after it find the failure pending and are ignored.
  f.WriteText(big);
  f.WriteInteger(-5);
  f.WriteText(big);
  f.WriteLineEnd();
  Status first = f.TakeError();
  EXPECT_TRUE(FailsWith(first, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(first.dos_path(), DosPath("FILECFG.LST"));
  EXPECT_EQ(first.host_path().str(), Host("FILECFG.LST"));
  // Nothing after the failure reached the disk, not even at the close.
  EXPECT_EQ(disk_.Count(Call::kWriteAt), writes + 1);
  // Taking the failure clears it, so Close knows nothing of it and succeeds, leaving an empty
  // file. A caller that needs a whole file must act on the first TakeError.
  EXPECT_TRUE(IsOk(f.TakeError()));
  EXPECT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(disk_.Count(Call::kWriteAt), writes + 1);
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "");
}

TEST_F(TextFiles, AFailureOfTheLastPieceIsReportedAtClose) {
  TextFile f(dos_, At("MENUS.ERR"));
  ASSERT_TRUE(IsOk(f.Create()));
  f.WriteText("Menu error log");
  f.WriteLineEnd();
  // So short a text is still held back here, so an OK does not yet mean that it is on the disk.
  // The first real write happens in Close, and callers must check that status too.
  ASSERT_TRUE(IsOk(f.TakeError()));
  disk_.FailNth(Call::kWriteAt, 1, EDQUOT);
  Status closed = f.Close();
  // The operation is the write, although it was Close that ran it.
  EXPECT_TRUE(FailsWith(closed, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(closed.dos_path(), DosPath("MENUS.ERR"));
  EXPECT_EQ(closed.host_path().str(), Host("MENUS.ERR"));
  EXPECT_FALSE(f.is_open());
  // What was written is not a whole file, and does not become one.
  EXPECT_TRUE(ListNames(dir_.path()).empty());
}

TEST_F(TextFiles, WritingAFileThatIsNotOpenFailsWith103) {
  TextFile f(dos_, At("FILECFG.LST"));
  // Writing without an open file does not fail on the spot; it records error 103 for TakeError,
  // just as a disk failure would be.
  f.WriteText("lost");
  f.WriteLineEnd();
  Status never = f.TakeError();
  EXPECT_TRUE(FailsWith(never, doserr::kFileNotOpen, Op::kWrite));
  EXPECT_EQ(never.dos_path(), DosPath("FILECFG.LST"));
  EXPECT_EQ(never.host_path(), HostPath(Host("FILECFG.LST")));
  EXPECT_TRUE(FailsWith(f.Close(), doserr::kFileNotOpen, Op::kClose));
  ASSERT_TRUE(IsOk(f.Create()));
  ASSERT_TRUE(IsOk(f.Close()));
  // After Close the object is back in the state it had before Create, and writes are refused
  // again.
  f.WriteInteger(1);
  EXPECT_TRUE(FailsWith(f.TakeError(), doserr::kFileNotOpen, Op::kWrite));
  EXPECT_TRUE(FailsWith(f.Close(), doserr::kFileNotOpen, Op::kClose));
  // Nor does a file opened for reading take writes.
  ASSERT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
  f.WriteText("lost");
  EXPECT_TRUE(FailsWith(f.TakeError(), doserr::kFileNotOpen, Op::kWrite));
  // The refused write leaves the file open for reading, and its failure was already taken, so
  // Close succeeds.
  EXPECT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.LST")), "");
}

TEST_F(TextFiles, OpeningAnOpenFileClosesItFirst) {
  TextFile f(dos_, At("FILECFG.IDX"));
  ASSERT_TRUE(IsOk(f.Create()));
  f.WriteText("GENERAL FILES");
  f.WriteLineEnd();
  // Closing the created file puts it in place, which is why its line can be read back here with no
  // Close call between.
  ASSERT_TRUE(IsOk(f.OpenRead(kMostIndexBytes)));
  EXPECT_EQ(f.ReadString(66), "GENERAL FILES");
  ASSERT_TRUE(IsOk(f.Create()));
  f.WriteText("UTILITIES");
  // Closes the file being created, so UTILITIES is in place before the append looks for the end.
  // The line end then lands behind it.
  ASSERT_TRUE(IsOk(f.OpenAppend()));
  f.WriteLineEnd();
  ASSERT_TRUE(IsOk(f.Close()));
  EXPECT_EQ(ReadFileBytes(Host("FILECFG.IDX")), "UTILITIES\r\n");
}

struct AppendCase {
  const char* what;
  std::string before;
  std::string after;  // once "NEW" and a line end are appended
};

// Gives exactly n bytes of text without a Ctrl-Z, so the only ones in a case are those it adds
// itself.
std::string Filler(size_t n) {
  std::string s;
  while (s.size() < n) s += "LINE OF TEXT\r\n";
  // The loop overshoots by up to a line: for 71 it stops at 84 bytes, six lines of 14, and this
  // cuts it back.
  s.resize(n);
  return s;
}

TEST_F(TextFiles, AppendingCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  const std::string f100 = Filler(100), f200 = Filler(200), f71 = Filler(71), f72 = Filler(72);
  // The search covers the last 128 bytes, or the whole of a shorter file. 72 + 1 + 127 and 71 + 1
  // + 128 both make 200 bytes, which puts the Ctrl-Z on the first byte searched or just before it.
  // The case with two of them has 300 bytes, searched from offset 172: the Ctrl-Z at 50 stays and
  // the one at 200 cuts, taking the 99 bytes behind it along.
  const AppendCase cases[] = {
      {"no Ctrl-Z", "LOG\r\n", "LOG\r\nNEW\r\n"},
      {"an empty file", "", "NEW\r\n"},
      {"a Ctrl-Z at the end", "LOG\r\n\x1A", "LOG\r\nNEW\r\n"},
      {"two Ctrl-Z: cut at the first", "LOG\r\n\x1A" "JUNK\x1A" "MORE", "LOG\r\nNEW\r\n"},
      {"a Ctrl-Z first", "\x1A" "LOG\r\n", "NEW\r\n"},
      // A file of 200 bytes: its last 128 bytes start at offset 72.
      {"Ctrl-Z at offset 72", f72 + "\x1A" + Filler(127), f72 + "NEW\r\n"},
      {"Ctrl-Z at offset 71 stays", f71 + "\x1A" + Filler(128),
       f71 + "\x1A" + Filler(128) + "NEW\r\n"},
      {"an earlier Ctrl-Z stays, a later one cuts",
       f100.substr(0, 50) + "\x1A" + f100.substr(0, 49) + f100 + "\x1A" + Filler(99),
       f100.substr(0, 50) + "\x1A" + f100.substr(0, 49) + f100 + "NEW\r\n"},
      {"a Ctrl-Z far from the end stays", "\x1A" + f200, "\x1A" + f200 + "NEW\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Host("MENUS.ERR"), c.before);
    TextFile f(dos_, At("Menus.err"));
    ASSERT_TRUE(IsOk(f.OpenAppend()));
    f.WriteText("NEW");
    f.WriteLineEnd();
    ASSERT_TRUE(IsOk(f.TakeError()));
    ASSERT_TRUE(IsOk(f.Close()));
    EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")), c.after);
  }
}

// OpenAppend does not create the file, so a caller that wants a new log must call Create. A
// missing file in an existing folder and a missing folder give different error numbers.
TEST_F(TextFiles, AppendingToAMissingFileFails) {
  TextFile f(dos_, At("Menus.err"));
  Status missing = f.OpenAppend();
  EXPECT_TRUE(FailsWith(missing, doserr::kFileNotFound, Op::kOpen));
  EXPECT_EQ(missing.dos_path(), DosPath("Menus.err"));
  EXPECT_EQ(missing.host_path(), HostPath(Host("MENUS.ERR")));
  EXPECT_FALSE(f.is_open());
  TextFile nowhere(dos_, At("C:\\NOWHERE\\Menus.err"));
  Status no_folder = nowhere.OpenAppend();
  EXPECT_TRUE(FailsWith(no_folder, doserr::kPathNotFound, Op::kOpen));
  EXPECT_EQ(no_folder.dos_path(), DosPath("C:\\NOWHERE\\Menus.err"));
  // Nor can such a name be created, read or deleted.
  EXPECT_TRUE(FailsWith(nowhere.Create(), doserr::kPathNotFound, Op::kCreate));
  EXPECT_TRUE(FailsWith(nowhere.OpenRead(kMostIndexBytes), doserr::kPathNotFound, Op::kOpen));
  EXPECT_TRUE(FailsWith(nowhere.Delete(), doserr::kPathNotFound, Op::kDelete));
  // None of the failed calls may leave a file behind.
  EXPECT_TRUE(ListNames(dir_.path()).empty());
}

}  // namespace
