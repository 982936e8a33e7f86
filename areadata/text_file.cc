/*
 * Reads a text file whole into memory and serves it from there byte by byte, or gathers output in
 * a buffer and writes it out in large pieces at an offset tracked here. Opening first closes what
 * was open and clears the state. Reading moves in_pos_ through input_, and NextByte decides where
 * the text ends. Writing funnels through WriteText, which keeps a failure in error_; Close and
 * Prepare look there before they flush, and Close abandons a replacement if an error is still
 * held.
 */
#include "areadata/text_file.h"

#include <algorithm>
#include <vector>

#include "dos/dos_error.h"

namespace tambriel {

namespace {
constexpr char kCtrlZ = 0x1A;
// Output is written out in pieces of about this size, through one buffer
// taken whole at the first write: grown by doubling instead, each step
// would copy what it holds into pages not touched yet, a fault each.
constexpr size_t kFlushBytes = 64 * 1024;
// The extra quarter takes the piece that crosses the threshold: below 65536 bytes are held before
// an append, so one of up to 16384 fits in 81920 without growing the buffer.
constexpr size_t kOutputRoom = kFlushBytes + kFlushBytes / 4;
constexpr size_t kAppendScan = 128;
}  // namespace

// Leaves the file handles and lf_ends_lines_ alone: Close still needs the handles afterwards, and
// LfEndsLines() may be called before OpenRead.
void TextFile::Reset() {
  input_.clear();
  in_pos_ = 0;
  output_.clear();
  out_offset_ = 0;
  error_ = Status::Ok();
  writing_ = false;
}

Status TextFile::OpenRead(int64_t most_bytes) {
  if (is_open()) Close().Ignore();
  Reset();
  if (!where_.ok()) return Status(where_.lookup).As(Op::kOpen);
  Result<File> opened = dos_.OpenExisting(where_.host, false);
  if (!opened.ok()) return Named(opened.TakeStatus());
  file_ = std::move(*opened);
  // A file that cannot be read whole is left closed.
  auto fail = [this](Status s) {
    file_.Close().Ignore();
    Reset();
    return Named(std::move(s));
  };
  Result<int64_t> size = file_.Size();
  if (!size.ok()) return fail(size.TakeStatus());
  // Checked before the resize, so an oversized file costs no memory.
  if (*size > most_bytes) return fail(TooLarge(where_.host, *size, most_bytes));
  input_.resize(static_cast<size_t>(*size));
  size_t got = 0;
  if (Status read = file_.ReadAt(input_.data(), input_.size(), 0, &got); !read.ok()) {
    return fail(std::move(read));
  }
  // The file may have given fewer bytes than its size promised; the zero filling behind them must
  // not be read as text.
  input_.resize(got);
  size_t z = input_.find(kCtrlZ);
  if (z != std::string::npos) input_.resize(z);
  return Status::Ok();
}

Status TextFile::Create() {
  if (is_open()) Close().Ignore();
  Reset();
  writing_ = true;
  if (!where_.ok()) return Status(where_.lookup).As(Op::kCreate);
  Result<Replacement> created = dos_.BeginReplacement(where_.host);
  if (!created.ok()) return Named(created.TakeStatus());
  replacement_ = std::move(*created);
  return Status::Ok();
}

Status TextFile::OpenAppend() {
  if (is_open()) Close().Ignore();
  Reset();
  writing_ = true;
  if (!where_.ok()) return Status(where_.lookup).As(Op::kOpen);
  Result<File> opened = dos_.OpenExisting(where_.host, true);
  if (!opened.ok()) return Named(opened.TakeStatus());
  file_ = std::move(*opened);
  Result<int64_t> got_size = file_.Size();
  if (!got_size.ok()) return Named(got_size.TakeStatus());
  int64_t size = *got_size;
  size_t tail = static_cast<size_t>(std::min<int64_t>(size, kAppendScan));
  std::vector<char> last(tail);
  size_t got = 0;
  TRY(Named(file_.ReadAt(last.data(), tail, size - static_cast<int64_t>(tail), &got)));
  auto z = std::find(last.begin(), last.begin() + static_cast<long>(got), kCtrlZ);
  if (z != last.begin() + static_cast<long>(got)) {
    // Cuts at the Ctrl-Z, since a reader would stop there and miss the appended text. With size
    // 1000, tail 128 and the byte found at index 100, the new size is 1000 - 128 + 100 = 972.
    size = size - static_cast<int64_t>(tail) + (z - last.begin());
    TRY(Named(file_.Truncate(size)));
  }
  out_offset_ = size;
  return Status::Ok();
}

Status TextFile::FlushOutput() {
  if (output_.empty()) return Status::Ok();
  Status s = out().WriteAt(output_.data(), output_.size(), out_offset_);
  if (replacement_.is_open()) replacement_.Touched();
  if (s.ok()) out_offset_ += static_cast<int64_t>(output_.size());
  // Dropped after a failure too: the piece is not tried again, and out_offset_ stays where it was.
  output_.clear();
  return Named(std::move(s));
}

Status TextFile::Close() {
  if (!is_open()) return Named(Status(doserr::kFileNotOpen, Op::kClose, where_.host));
  // Copied before Reset clears it.
  Status err = error_;
  if (writing_ && err.ok()) err = FlushOutput();
  Reset();
  if (replacement_.is_open()) {
    // Only a complete file takes the old one's place.
    if (!err.ok()) {
      replacement_.Abandon();
      return err;
    }
    return Named(replacement_.Finish());
  }
  // The file is closed even after a failed flush, and the earlier error is the one returned.
  Status closed = Named(file_.Close());
  return err.ok() ? closed : err;
}

Status TextFile::Prepare() {
  if (!replacement_.is_open()) return Named(Status(doserr::kFileNotOpen, Op::kClose, where_.host));
  if (!error_.ok()) return error_;
  // A file that could not be written out whole must never take the old
  // one's place, whatever its caller does next.
  if (Status flushed = FlushOutput(); !flushed.ok()) {
    error_ = flushed;
    return flushed;
  }
  return Named(replacement_.Prepare());
}

Status TextFile::Delete() {
  if (!where_.ok()) return Status(where_.lookup).As(Op::kDelete);
  return Named(dos_.Delete(where_.host));
}

int TextFile::NextByte() const {
  if (in_pos_ >= input_.size()) return -1;
  // Without the cast a byte 0xFF could come out as -1 and pass for the end.
  return static_cast<unsigned char>(input_[in_pos_]);
}

// Stops before the line end or at capacity and leaves the rest unread, so SkipRestOfLine must
// follow to reach the next line.
std::string TextFile::ReadString(size_t capacity) {
  std::string out;
  while (out.size() < capacity) {
    int c = NextByte();
    if (c < 0 || c == '\r' || (lf_ends_lines_ && c == '\n')) break;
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
    if (lf_ends_lines_ && c == '\n') return;
  }
}

bool TextFile::Eof() const { return NextByte() < 0; }

// Skips blanks, control bytes and line ends alike, so the number may stand on a later line.
// Finding nothing before the end gives 0 and Ok.
Status TextFile::ReadInteger(int32_t* value) {
  *value = 0;
  while (NextByte() >= 0 && NextByte() <= 0x20) ++in_pos_;
  std::string run;
  while (NextByte() > 0x20) {
    // Keeps at most 32 bytes for parsing, but moves past the whole run.
    if (run.size() < 32) run += static_cast<char>(NextByte());
    ++in_pos_;
  }
  if (run.empty()) return Status::Ok();
  if (!ParseTextInteger(run, value)) {
    *value = 0;
    return Named(Status(doserr::kInvalidNumber, Op::kRead, where_.host));
  }
  return Status::Ok();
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
    // Tested after each digit, so v cannot overflow 64 bits. Decimal stops at 2147483647 for
    // either sign; hex may fill all 32 bits, so "$FFFFFFFF" gives -1.
    if (v > (hex ? 0xFFFFFFFFull : 2147483647ull)) return false;
  }
  uint32_t bits = static_cast<uint32_t>(v);
  // Negated unsigned, where wrapping is defined: "-$10" gives 0 - 16 = 0xFFFFFFF0, which is -16.
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

void TextFile::WriteText(std::string_view text) {
  if (!error_.ok()) return;
  if (!is_open() || !writing_) {
    error_ = Named(Status(doserr::kFileNotOpen, Op::kWrite, where_.host));
    return;
  }
  if (output_.capacity() < kOutputRoom) output_.reserve(kOutputRoom);
  output_.append(text);
  if (output_.size() >= kFlushBytes) error_ = FlushOutput();
}

void TextFile::WriteInteger(int64_t value) { WriteText(std::to_string(value)); }

void TextFile::WriteLineEnd() { WriteText("\r\n"); }

Status TextFile::TakeError() {
  // Asked after every line of a report of many thousand: no moves then.
  if (error_.ok()) return Status::Ok();
  Status err = std::move(error_);
  // A moved-from status is not reliably Ok, and writes resume only once it is.
  error_ = Status::Ok();
  return err;
}

}  // namespace tambriel
