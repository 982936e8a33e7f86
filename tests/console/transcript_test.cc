#include "console/transcript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "pipe_capture.h"
#include "random_bytes.h"
#include "row_text.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

TEST(TranscriptTest, EmptyScreenGivesNothing) {
  Screen screen(80, 25);
  EXPECT_EQ(Transcript(screen), "");
}

TEST(TranscriptTest, RowsDownToTheLastNonBlankOne) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // Strings holding NUL bytes carry an explicit length, because a bare literal would end at the
  // first NUL and the empty cells would go untested.
  const Case cases[] = {
      {"trailing blanks go", "a  b   \r\n", "a  b\n"},
      {"leading blanks stay", "   x", "   x\n"},
      {"empty rows between stay", "a\r\n\r\n\r\nb\r\n\r\n", "a\n\n\nb\n"},
      {"empty rows before stay", "\r\n\r\nc", "\n\nc\n"},
      {"empty cells trail like blanks", std::string("ab\0\0", 4), "ab\n"},
      {"an empty cell inside is a blank", std::string("a\0b", 3), "a b\n"},
      {"glyphs in UTF-8", "\x16 Reading\x1b\x10\xC9\xCD", "▬ Reading←►╔═\n"},
      {"a full row", std::string(80, '-'), std::string(80, '-') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(80, 25);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Transcript(screen), c.text);
  }
}

// A row wider than any run of plain characters the transcript gathers at
// once, with glyphs among them, comes out whole and in order.
TEST(TranscriptTest, WideRowsComeOutWhole) {
  // The bytes fill the row exactly: 300 + 1 + 300 + 98 + 1 = 700. Each glyph is one cell here but
  // several bytes in the UTF-8 result.
  const int columns = 700;
  std::string bytes(300, 'a');
  bytes += "\x10";
  bytes += std::string(300, 'b');
  bytes += std::string(98, 'c');
  bytes += "\xC9";
  Screen screen(columns, 3);
  for (char c : bytes) screen.Put(static_cast<uint8_t>(c));
  EXPECT_EQ(Transcript(screen), std::string(300, 'a') + "►" + std::string(300, 'b') +
                                    std::string(98, 'c') + "╔\n");
}

// A line the screen wrapped at its right edge is one line, with its
// blanks where it ran on from one row to the next.
TEST(TranscriptTest, AWrappedLineIsOneLine) {
  const std::string a79(79, 'a'), a80(80, 'a');
  const std::string path =
      "Cannot Open C:\\BBS\\filecfg.dat "
      "(/home/sysop/boards/the-longest-board-name/BBS/FILECFG.DAT): File Not Found";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"longer than a row", path + "\r\nnext\r\n", path + "\nnext\n"},
      {"over three rows", std::string(200, 'x'), std::string(200, 'x') + "\n"},
      {"glyphs across the edge", a79 + "\x10\xC9\xCD", a79 + "►╔═\n"},
      {"a blank at the edge between two words", a79 + " b", a79 + " b\n"},
      {"a blank row inside the line", a80 + std::string(80, ' ') + "b",
       a80 + std::string(80, ' ') + "b\n"},
      {"blanks across the edge at its end", a79 + "   \r\nz", a79 + "\nz\n"},
      {"only blanks in its last row", a80 + "  ", a80 + "\n"},
      // The PC goes to the next row when the last column is written, and
      // the line break leaves that row empty: the full row is a line of its
      // own and the empty one follows it.
      {"exactly a row, then a line break", a80 + "\r\nnext", a80 + "\n\nnext\n"},
      {"exactly two rows, then a line break", a80 + a80 + "\r\nnext",
       a80 + a80 + "\n\nnext\n"},
      {"exactly a row, then more", a80 + "next", a80 + "next\n"},
      {"a carriage return after a wrap", a80 + "\rnext", a80 + "\nnext\n"},
      {"a line feed after a wrap", a80 + "\nnext", a80 + "\n\nnext\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(80, 25);
    PutAll(screen, c.bytes);
    EXPECT_EQ(Transcript(screen), c.text);
  }
}

// The console's rows of a wrapped line, some gone to the transcript as
// they scrolled off and some still on the screen at the end.
TEST(TranscriptTest, AWrappedLineAcrossTheRowsThatScrolledOff) {
  struct Case {
    const char* name;
    std::function<void(Console&)> then;
    std::string text;
  };
  const Case cases[] = {
      {"all its rows gone", [](Console& c) { c.Write("one\r\ntwo\r\nthree\r\n"); },
       "x\n0123456789abc\n\none\ntwo\nthree\n"},
      {"its first row gone", [](Console&) {}, "x\n0123456789abc\n"},
      {"its last row written over",
       [](Console& c) {
         c.MoveCursor(1, 1);
         c.Write("Z");
       },
       "x\n0123456789Zbc\n"},
      // What stood in the top row is gone, and what comes there now has
      // nothing to do with the line that ran on into it.
      {"a clear screen",
       [](Console& c) {
         c.ClearScreen();
         c.Write("Hello");
       },
       "x\n0123456789\nHello\n"},
      {"its last row cleared",
       [](Console& c) {
         c.MoveCursor(1, 1);
         c.ClearToEndOfLine();
         c.Write("Hello");
       },
       "x\n0123456789\nHello\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeCapture out;
    ConsoleOptions options;
    options.fd = out.fd();
    options.columns = 10;
    options.rows = 3;
    Console console(options);
    console.Write("x\r\n0123456789abc\r\n\r\n");
    ASSERT_EQ(RowText(console.screen(), 1), "abc");
    c.then(console);
    console.Finish();
    EXPECT_EQ(out.Take(), c.text);
  }
}

TEST(TranscriptTest, PositionedTextShowsWhereItIs) {
  Screen screen(80, 25);
  // The column comes first, then the row: column 5 gives four leading blanks, row 3 gives two
  // empty lines.
  screen.MoveCursor(5, 3);
  PutAll(screen, "x");
  EXPECT_EQ(Transcript(screen), "\n\n    x\n");
}

TEST(TranscriptTest, ClearedRowsAreGone) {
  Screen screen(80, 25);
  PutAll(screen, "keep\r\n\r\n\r\nWorking...");
  screen.MoveCursor(1, 4);
  screen.ClearToEndOfLine();
  EXPECT_EQ(Transcript(screen), "keep\n");
}

TEST(TranscriptTest, ScrolledOffRowsComeFirst) {
  Screen screen(80, 25);
  std::string expected;
  for (int line = 1; line <= 30; ++line) {
    std::string text = "line " + std::to_string(line);
    PutAll(screen, text + "\r\n");
    expected += text + "\n";
  }
  ASSERT_EQ(screen.history().size(), 6u);
  EXPECT_EQ(Transcript(screen), expected);
}

TEST(TranscriptTest, ScrolledOffRowsOutliveAClearScreen) {
  Screen screen(80, 3);
  PutAll(screen, "one\r\ntwo\r\nthree\r\nfour\r\n");
  // By now "one" and "two" have scrolled off. Clearing wipes "three" and "four", which were still
  // showing, and does not add them to the history.
  screen.ClearScreen();
  PutAll(screen, "after");
  EXPECT_EQ(Transcript(screen), "one\ntwo\nafter\n");
}

TEST(TranscriptTest, WrappedLinesInTheHistory) {
  Screen screen(10, 3);
  PutAll(screen, "0123456789abcdefghijKL\r\none\r\ntwo\r\n0123456789 bc\r\nthree\r\n");
  ASSERT_EQ(screen.history().size(), 6u);
  EXPECT_EQ(Transcript(screen), "0123456789abcdefghijKL\none\ntwo\n0123456789 bc\nthree\n");
}

TEST(TranscriptTest, UsageScreenLayout) {
  Screen screen(80, 25);
  PutAll(screen, "\r\n");
  screen.SetTextColor(15);
  PutAll(screen, "Tambriel V 1.00\r\n");
  screen.SetTextColor(7);
  PutAll(screen, "\r\nUsage:  TAMBRIEL /Switch\r\n\r\n    /O  Export\r\n");
  EXPECT_EQ(Transcript(screen), "\nTambriel V 1.00\n\nUsage:  TAMBRIEL /Switch\n\n    /O  Export\n");
}

ConsoleOptions PlainOptions(int fd) {
  ConsoleOptions options;
  options.terminal = false;
  options.fd = fd;
  return options;
}

TEST(TranscriptTest, PlainConsoleSendsNothingUntilFinish) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.SetCursorShape(0);
  console.ClearScreen();
  console.SetTextColor(142);
  console.WriteLine("*WARNING*");
  console.Beep();
  console.MoveCursor(1, 3);
  console.ClearToEndOfLine();
  // The bell leaves no mark, and the escape byte is drawn as an arrow on row 3, so the "[2J" after
  // it is plain text and clears nothing.
  console.Write("\a\x1b[2J");
  console.SetCursorShape(1);
  EXPECT_EQ(out.Take(), "");

  console.Finish();
  EXPECT_EQ(out.Take(), "*WARNING*\n\n←[2J\n");
}

TEST(TranscriptTest, FinishWritesOnce) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.WriteLine("done");
  console.Finish();
  console.Finish();
  EXPECT_EQ(out.Take(), "done\n");
}

// A file standing in for standard output, for more than a pipe holds
// while nobody reads it.
class FileCapture {
 public:
  FileCapture() : file_(std::tmpfile()) {}
  ~FileCapture() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileCapture(const FileCapture&) = delete;
  FileCapture& operator=(const FileCapture&) = delete;

  int fd() const { return file_ == nullptr ? -1 : fileno(file_); }

  // Everything written since the last call.
  std::string Take() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(fd(), buffer, sizeof buffer, static_cast<off_t>(taken_))) > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      taken_ += static_cast<size_t>(n);
    }
    return bytes;
  }

 private:
  std::FILE* file_;
  size_t taken_ = 0;
};

// Lines that go out as the rows scroll off, many more than the console
// holds back before it writes: each long line whole all the same.
TEST(TranscriptTest, LongLinesGoOutWholeAsTheyScrollOff) {
  FileCapture out;
  ASSERT_GE(out.fd(), 0);
  Console console(PlainOptions(out.fd()));
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    // Lines of 150 glyphs: the write-outs fall inside lines too.
    std::string line = "Line " + std::to_string(i) + " " + std::string(140, 'a' + i % 26);
    line.resize(150, '.');
    console.WriteLine(line);
    expected += line + "\n";
  }
  const std::string early = out.Take();
  EXPECT_FALSE(early.empty());
  EXPECT_TRUE(expected.starts_with(early));
  console.Finish();
  EXPECT_EQ(early + out.Take(), expected);
}

// A plain line is a line of its own, whatever filled the row before it and
// however it fills its own.
TEST(TranscriptTest, PlainLinesStayApart) {
  const std::string a80(80, 'a');
  struct Case {
    const char* name;
    std::function<void(Console&)> write;
    std::string text;
  };
  const Case cases[] = {
      {"two that fill their rows",
       [&](Console& c) {
         c.WritePlainLine(a80);
         c.WritePlainLine(a80 + a80);
         c.WritePlainLine("b");
       },
       a80 + "\n" + a80 + a80 + "\nb\n"},
      {"after text that filled its row",
       [&](Console& c) {
         c.Write(a80);
         c.WritePlainLine("Runtime error 002 at 0001:002A.");
       },
       a80 + "\nRuntime error 002 at 0001:002A.\n"},
      {"after text in the middle of a row",
       [&](Console& c) {
         c.Write("Working...");
         c.WritePlainLine(a80 + "b");
       },
       "Working...\n" + a80 + "b\n"},
      {"then text after it",
       [&](Console& c) {
         c.WritePlainLine(a80);
         c.Write("after");
       },
       a80 + "\nafter\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeCapture out;
    Console console(PlainOptions(out.fd()));
    c.write(console);
    console.Finish();
    EXPECT_EQ(out.Take(), c.text);
  }
}

// The transcript a console writes out as rows scroll off and at the end is
// the one of a screen that keeps every row, whatever is drawn: lines that
// wrap, scroll, are cleared or written over.
TEST(TranscriptTest, StreamedAsTheScreenThatKeepsItsRows) {
  Random random(2024);
  auto next = [&random] { return random.Next(); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int columns = 1 + static_cast<int>(next() % 9);
    const int rows = 1 + static_cast<int>(next() % 5);
    PipeCapture out;
    ConsoleOptions options;
    options.fd = out.fd();
    options.columns = columns;
    options.rows = rows;
    Console console(options);
    Screen kept(columns, rows);
    for (int step = 0; step < 12; ++step) {
      switch (next() % 8) {
        case 0:
          console.ClearScreen();
          kept.ClearScreen();
          break;
        case 1: {
          const int column = 1 + static_cast<int>(next() % columns);
          const int row = 1 + static_cast<int>(next() % rows);
          console.MoveCursor(column, row);
          kept.MoveCursor(column, row);
          break;
        }
        case 2:
          console.ClearToEndOfLine();
          kept.ClearToEndOfLine();
          break;
        case 3: {
          // Mostly blanks, so that lines end in them and run on past them.
          std::string text = random.Bytes(static_cast<int>(next() % (columns + 3)), 15);
          for (char& c : text)
            if (next() % 2 == 0 && c != '\r' && c != '\n') c = ' ';
          const size_t times = next() % 40;
          console.WriteBeepedLines(11, text, 7, times);
          kept.SetTextColor(11);
          kept.PutLines(text, times);
          kept.SetTextColor(7);
          break;
        }
        default: {
          std::string bytes = random.Bytes(static_cast<int>(next() % 30), 6);
          for (char& c : bytes)
            if (next() % 3 == 0 && c != '\r' && c != '\n') c = ' ';
          console.Write(bytes);
          kept.PutAll(bytes);
          break;
        }
      }
    }
    console.Finish();
    ASSERT_EQ(out.Take(), Transcript(kept));
  }
}

TEST(TranscriptTest, EndingsAreInTheTranscript) {
  PipeCapture out;
  Console console(PlainOptions(out.fd()));
  console.Write("Working...");
  // The "^C" ends its own row, so the plain line that follows adds no empty row between them.
  console.ShowInterrupt();
  console.WritePlainLine("Runtime error 002 at 0001:002A.");
  console.Finish();
  EXPECT_EQ(out.Take(), "Working...^C\nRuntime error 002 at 0001:002A.\n");
}

}  // namespace
