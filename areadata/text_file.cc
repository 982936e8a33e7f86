#include "areadata/text_file.h"

#include <algorithm>
#include <vector>

#include "dos/dos_error.h"

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr size_t kFlushBytes = 16 * 1024;
constexpr size_t kAppendScan = 128;
}  // namespace

TextFile::~TextFile() {
  if (fd_ >= 0) dos_.Close(fd_);
}

void TextFile::Reset() {
  input_.clear();
  in_pos_ = 0;
  output_.clear();
  out_offset_ = 0;
  error_ = 0;
  writing_ = false;
}

int TextFile::OpenRead() {
  if (fd_ >= 0) Close();
  Reset();
  if (int err = dos_.OpenExisting(name_, false, &fd_, &host_path_)) return err;
  int64_t size = 0;
  if (int err = dos_.Size(fd_, &size)) return err;
  input_.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (int err = dos_.ReadAt(fd_, input_.data(), input_.size(), 0, &got)) return err;
  input_.resize(got);
  size_t z = input_.find(kCtrlZ);
  if (z != std::string::npos) input_.resize(z);
  return 0;
}

int TextFile::Create() {
  if (fd_ >= 0) Close();
  Reset();
  writing_ = true;
  return dos_.Create(name_, &fd_, &host_path_);
}

int TextFile::OpenAppend() {
  if (fd_ >= 0) Close();
  Reset();
  writing_ = true;
  if (int err = dos_.OpenExisting(name_, true, &fd_, &host_path_)) return err;
  int64_t size = 0;
  if (int err = dos_.Size(fd_, &size)) return err;
  size_t tail = static_cast<size_t>(std::min<int64_t>(size, kAppendScan));
  std::vector<char> last(tail);
  size_t got = 0;
  if (int err = dos_.ReadAt(fd_, last.data(), tail, size - static_cast<int64_t>(tail), &got))
    return err;
  auto z = std::find(last.begin(), last.begin() + static_cast<long>(got), kCtrlZ);
  if (z != last.begin() + static_cast<long>(got)) {
    size = size - static_cast<int64_t>(tail) + (z - last.begin());
    if (int err = dos_.Truncate(fd_, size)) return err;
  }
  out_offset_ = size;
  return 0;
}

int TextFile::FlushOutput() {
  if (output_.empty()) return 0;
  int err = dos_.WriteAt(fd_, output_.data(), output_.size(), out_offset_);
  if (err == 0) out_offset_ += static_cast<int64_t>(output_.size());
  output_.clear();
  return err;
}

int TextFile::Close() {
  if (fd_ < 0) return doserr::kFileNotOpen;
  int err = error_;
  if (writing_ && err == 0) err = FlushOutput();
  int close_err = dos_.Close(fd_);
  fd_ = -1;
  Reset();
  return err ? err : close_err;
}

int TextFile::Delete() { return dos_.Delete(name_); }

int TextFile::NextByte() const {
  if (in_pos_ >= input_.size()) return -1;
  return static_cast<unsigned char>(input_[in_pos_]);
}

std::string TextFile::ReadString(size_t capacity) {
  std::string out;
  while (out.size() < capacity) {
    int c = NextByte();
    if (c < 0 || c == '\r') break;
    out += static_cast<char>(c);
    ++in_pos_;
  }
  return out;
}

void TextFile::SkipRestOfLine() {
  for (;;) {
    int c = NextByte();
    if (c < 0) return;
    ++in_pos_;
    if (c == '\r') {
      if (NextByte() == '\n') ++in_pos_;
      return;
    }
  }
}

bool TextFile::Eof() const { return NextByte() < 0; }

int TextFile::ReadInteger(int32_t* value) {
  *value = 0;
  while (NextByte() >= 0 && NextByte() <= 0x20) ++in_pos_;
  std::string run;
  while (NextByte() > 0x20) {
    if (run.size() < 32) run += static_cast<char>(NextByte());
    ++in_pos_;
  }
  if (run.empty()) return 0;
  if (!ParseTextInteger(run, value)) {
    *value = 0;
    return doserr::kInvalidNumber;
  }
  return 0;
}

bool ParseTextInteger(std::string_view run, int32_t* value) {
  bool negative = false;
  if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
    negative = run[0] == '-';
    run.remove_prefix(1);
  }
  bool hex = !run.empty() && run[0] == '$';
  if (hex) run.remove_prefix(1);
  if (run.empty()) return false;
  uint64_t v = 0;
  for (char c : run) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > (hex ? 0xFFFFFFFFull : 2147483647ull)) return false;
  }
  uint32_t bits = static_cast<uint32_t>(v);
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

void TextFile::WriteText(std::string_view text) {
  if (error_) return;
  if (fd_ < 0 || !writing_) {
    error_ = doserr::kFileNotOpen;
    return;
  }
  output_.append(text);
  if (output_.size() >= kFlushBytes) error_ = FlushOutput();
}

void TextFile::WriteInteger(int64_t value) { WriteText(std::to_string(value)); }

void TextFile::WriteLineEnd() { WriteText("\r\n"); }

int TextFile::TakeError() {
  int err = error_;
  error_ = 0;
  return err;
}
