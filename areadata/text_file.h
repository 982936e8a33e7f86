// A named text file, read from the start or written from the start.
// Lines are written with CR LF and never an end-of-file byte; reading
// takes CR (plus one LF after it) as the line end and the first Ctrl-Z or
// the physical end as the end of the file.
//
// Writes keep the first failure and do nothing after it until TakeError()
// hands it over, so a statement that writes several pieces is checked once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos.h"

class TextFile {
 public:
  explicit TextFile(Dos& dos) : dos_(dos) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Assign(std::string dos_name) { name_ = std::move(dos_name); }
  const std::string& name() const { return name_; }
  const std::string& host_path() const { return host_path_; }
  bool is_open() const { return fd_ >= 0; }

  int OpenRead();
  int Create();
  int OpenAppend();
  int Close();
  int Delete();

  // Reading.
  std::string ReadString(size_t capacity);
  void SkipRestOfLine();
  bool Eof() const;
  int ReadInteger(int32_t* value);

  // Writing.
  void WriteText(std::string_view text);
  void WriteInteger(int64_t value);
  void WriteLineEnd();
  int TakeError();

 private:
  int NextByte() const;  // -1 at the logical end
  int FlushOutput();
  void Reset();

  Dos& dos_;
  std::string name_;
  std::string host_path_;
  int fd_ = -1;
  bool writing_ = false;

  std::string input_;  // the whole file up to its first Ctrl-Z
  size_t in_pos_ = 0;

  std::string output_;
  int64_t out_offset_ = 0;
  int error_ = 0;
};

// The integer rule of the text reader, on a run of bytes already cut out:
// an optional sign, then decimal digits or "$" and hex digits, fitting in
// 32 bits.  Returns false for anything else.
bool ParseTextInteger(std::string_view run, int32_t* value);
