// A named text file, read from the start or written from the start.  A
// created file is written whole as a replacement (dos.h): it takes the old
// file's place when it is closed, and is abandoned when it is not.
// Lines are written with CR LF and never an end-of-file byte; reading
// takes CR (plus one LF after it) as the line end and the first Ctrl-Z or
// the physical end as the end of the file.
//
// The pieces of one written statement (text, number, line end) are checked
// once at its end: writes keep the first failure and do nothing after it
// until TakeError() hands it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "dos/location.h"

namespace tambriel {

class TextFile {
 public:
  TextFile(Dos& dos, Location where) : dos_(dos), where_(std::move(where)) {}
  ~TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  const Location& location() const { return where_; }
  bool is_open() const { return file_.is_open() || replacement_.is_open(); }

  // Reads the whole file, up to its first Ctrl-Z.  A file of more than
  // |most_bytes| is not read: that fails with kTooLarge.
  Status OpenRead(int64_t most_bytes);
  Status Create();
  // After Create: the file is one the run removes again (Replacement).
  void SkipDurability() { replacement_.SkipDurability(); }
  Status OpenAppend();
  Status Close();
  Status Delete();
  // For a file being created: writes out and makes durable all it holds,
  // so that Close has only to put it in place (unless more is written).
  Status Prepare();

  // Reading.  A line ends at a CR (and one LF right after it is part of
  // the line end); with LfEndsLines(), an LF alone ends a line as well, as
  // an editor on this host may have written them.
  void LfEndsLines() { lf_ends_lines_ = true; }
  std::string ReadString(size_t capacity);
  void SkipRestOfLine();
  bool Eof() const;
  Status ReadInteger(int32_t* value);

  // Writing.
  void WriteText(std::string_view text);
  void WriteInteger(int64_t value);
  void WriteLineEnd();
  Status TakeError();

 private:
  int NextByte() const;  // -1 at the logical end
  Status FlushOutput();
  void Reset();
  Status Named(Status s) const { return where_.Named(std::move(s)); }
  File& out() { return replacement_.is_open() ? replacement_.file() : file_; }

  Dos& dos_;
  Location where_;
  File file_;                // read, or appended to in place
  Replacement replacement_;  // created, until it is closed
  bool writing_ = false;
  bool lf_ends_lines_ = false;

  std::string input_;  // the whole file up to its first Ctrl-Z
  size_t in_pos_ = 0;

  std::string output_;
  int64_t out_offset_ = 0;
  Status error_;
};

// The integer rule of the text reader, on a run of bytes already cut out:
// an optional sign, then decimal digits or "$" and hex digits, fitting in
// 32 bits.  Returns false for anything else.
bool ParseTextInteger(std::string_view run, int32_t* value);

}  // namespace tambriel
