/*
 * Keeps one position, counted in records, over two byte buffers: read_cache_ holds a block read
 * ahead, pending_ one contiguous run of records not yet written out. Read, Size, Info, Sync and
 * the whole-file reads flush pending_ first so that they see what was written, and Write empties
 * the read cache so that no stale block is served. I/O goes through file(), the replacement while
 * one is open and the in-place file otherwise, so OpenExisting or Create must come first.
 */
#include "areadata/record_file.h"

#include <algorithm>
#include <cstring>

#include "dos/dos_error.h"
#include "dos/interrupt.h"

namespace tambriel {

namespace {
constexpr size_t kBlockBytes = 64 * 1024;
}

RecordFile::~RecordFile() {
  // What a run wrote in place reaches the file even when nothing closed it,
  // and an ending that unwinds past the file is not broken into by Ctrl-C.
  // A created file that was never closed is abandoned with its replacement.
  if (!file_.is_open()) return;
  InterruptHold hold;
  Close().Ignore();
}

// Unwritten records in pending_ are lost here, so OpenExisting and Create close an open file
// first, and Close flushes first. read_cache_start_ may stay stale, since with an empty cache
// every offset misses.
void RecordFile::Forget() {
  read_cache_.clear();
  pending_.clear();
  position_ = 0;
}

Status RecordFile::NotOpen(Op op) const {
  return Named(Status(doserr::kFileNotOpen, op, where_.host));
}

Status RecordFile::OpenExisting(size_t record_size, FileAccessMode mode) {
  if (is_open()) Close().Ignore();
  Forget();
  record_size_ = record_size;
  if (!where_.ok()) return Status(where_.lookup).As(Op::kOpen);
  Result<File> opened = dos_.OpenExisting(where_.host, mode == FileAccessMode::kReadWrite);
  if (!opened.ok()) return Named(opened.TakeStatus());
  file_ = std::move(*opened);
  return Status::Ok();
}

Status RecordFile::Create(size_t record_size) {
  if (is_open()) Close().Ignore();
  Forget();
  // A failure left over from an earlier file would make Close abandon this one.
  lost_write_ = Status::Ok();
  record_size_ = record_size;
  if (!where_.ok()) return Status(where_.lookup).As(Op::kCreate);
  Result<Replacement> created = dos_.BeginReplacement(where_.host);
  if (!created.ok()) return Named(created.TakeStatus());
  replacement_ = std::move(*created);
  return Status::Ok();
}

Status RecordFile::Flush() {
  if (pending_.empty()) return Status::Ok();
  Status s = file().WriteAt(pending_.data(), pending_.size(), pending_start_);
  // Emptied on failure too, so the block is not retried; for a file opened in place the returned
  // status is the only trace of the loss.
  pending_.clear();
  // A created file that missed a write must never take the old one's place.
  if (!s.ok() && replacement_.is_open()) lost_write_ = s;
  return Named(std::move(s));
}

Status RecordFile::Read(void* record) {
  if (!is_open()) return NotOpen(Op::kRead);
  TRY(Flush());
  const int64_t offset = position_ * static_cast<int64_t>(record_size_);
  const int64_t cache_end = read_cache_start_ + static_cast<int64_t>(read_cache_.size());
  if (offset < read_cache_start_ || offset + static_cast<int64_t>(record_size_) > cache_end) {
    // Whole records only, so none straddles two blocks: 65536 / 234 gives 280 records, 65520
    // bytes. A record larger than the block divides to 0, and max then asks for one record.
    size_t want = std::max(record_size_, kBlockBytes / record_size_ * record_size_);
    read_cache_.resize(want);
    size_t got = 0;
    Status s = file().ReadAt(read_cache_.data(), want, offset, &got);
    read_cache_.resize(got);
    read_cache_start_ = offset;
    TRY(Named(std::move(s)));
    // The file ends before a full record does; position_ stays where it was.
    if (got < record_size_) return Named(Status(doserr::kDiskRead, Op::kRead, where_.host));
  }
  std::memcpy(record, read_cache_.data() + (offset - read_cache_start_), record_size_);
  ++position_;
  return Status::Ok();
}

Status RecordFile::Write(const void* record) {
  if (!is_open()) return NotOpen(Op::kWrite);
  const int64_t offset = position_ * static_cast<int64_t>(record_size_);
  read_cache_.clear();
  // pending_ has a single start offset, so a gap or a step back flushes first: with 234-byte
  // records 0 and 1 pending (468 bytes), record 5 at offset 1170 cannot join them.
  if (!pending_.empty() && pending_start_ + static_cast<int64_t>(pending_.size()) != offset) {
    TRY(Flush());
  }
  if (pending_.empty()) pending_start_ = offset;
  const uint8_t* p = static_cast<const uint8_t*>(record);
  pending_.insert(pending_.end(), p, p + record_size_);
  ++position_;
  // With 234-byte records the 281st brings this to 65754 bytes and writes them out. position_ has
  // moved on even if that fails.
  if (pending_.size() >= kBlockBytes) return Flush();
  return Status::Ok();
}

Status RecordFile::Seek(int64_t index) {
  if (!is_open()) return NotOpen(Op::kRead);
  position_ = index;
  return Status::Ok();
}

Result<int64_t> RecordFile::Size() {
  if (!is_open()) return NotOpen(Op::kSize);
  TRY(Flush());
  Result<int64_t> bytes = file().Size();
  if (!bytes.ok()) return Named(bytes.TakeStatus());
  // Rounds down: 500 bytes of 234-byte records count as 2.
  return *bytes / static_cast<int64_t>(record_size_);
}

Result<FileInfo> RecordFile::Info() {
  if (!is_open()) return NotOpen(Op::kSize);
  TRY(Flush());
  Result<FileInfo> info = file().Info();
  if (!info.ok()) return Named(info.TakeStatus());
  return info;
}

Status RecordFile::Close() {
  if (!is_open()) return NotOpen(Op::kClose);
  Status flushed = Flush();
  Forget();
  if (replacement_.is_open()) {
    // Only a complete file takes the old one's place.
    Status lost = std::move(lost_write_);
    lost_write_ = Status::Ok();
    // The flush above can succeed with an earlier block missing, because a failed Flush empties
    // pending_; lost_write_ still remembers it.
    if (!flushed.ok() || !lost.ok()) {
      replacement_.Abandon();
      return flushed.ok() ? Named(std::move(lost)) : flushed;
    }
    return Named(replacement_.Finish());
  }
  // Closed even after a failed flush, whose error then takes precedence over this one.
  Status closed = file_.Close();
  if (!flushed.ok()) return flushed;
  return Named(std::move(closed));
}

Status RecordFile::Delete() {
  if (!where_.ok()) return Status(where_.lookup).As(Op::kDelete);
  return Named(dos_.Delete(where_.host));
}

Status RecordFile::Rename(const Location& to) {
  if (!where_.ok()) return Status(where_.lookup).As(Op::kRename);
  if (!to.ok()) return Status(to.lookup).As(Op::kRename);
  Status renamed = dos_.Rename(where_.host, to.host);
  // A target that is in the way is the file the failure is about.
  if (!renamed.ok()) return renamed.host_path() == to.host ? to.Named(renamed) : Named(renamed);
  // Changed only on success, so after a failure later calls and errors keep the old name.
  where_ = to;
  return Status::Ok();
}

Status RecordFile::ReadAll(std::vector<uint8_t>* bytes, int64_t* records, int64_t most_bytes) {
  // The vector is sized in the callback, which runs only once the file size has passed the limit.
  return ReadWholeRecords(record_size_, most_bytes, records, [this, bytes](size_t n) {
    bytes->resize(n * record_size_);
    return bytes->data();
  });
}

Status RecordFile::ReadWholeRecords(size_t unit, int64_t most_bytes, int64_t* records,
                                    const std::function<uint8_t*(size_t)>& storage) {
  if (!is_open()) return NotOpen(Op::kRead);
  // Records of another size would be read across the file's own.
  if (unit != record_size_) return Named(Status(doserr::kDiskRead, Op::kRead, where_.host));
  TRY(Flush());
  Result<int64_t> size = file().Size();
  if (!size.ok()) return Named(size.TakeStatus());
  if (*size > most_bytes) return Named(TooLarge(where_.host, *size, most_bytes));
  *records = *size / static_cast<int64_t>(record_size_);
  const size_t want = static_cast<size_t>(*records) * record_size_;
  uint8_t* into = storage(static_cast<size_t>(*records));
  size_t got = 0;
  TRY(Named(file().ReadAt(into, want, 0, &got)));
  if (got < want) return Named(Status(doserr::kDiskRead, Op::kRead, where_.host));
  // The next Read or Write continues just past the last whole record.
  position_ = *records;
  return Status::Ok();
}

Status RecordFile::ReadRaw(std::vector<uint8_t>* bytes, int64_t most_bytes) {
  if (!is_open()) return NotOpen(Op::kRead);
  TRY(Flush());
  Result<int64_t> size = file().Size();
  if (!size.ok()) return Named(size.TakeStatus());
  if (*size > most_bytes) return Named(TooLarge(where_.host, *size, most_bytes));
  bytes->resize(static_cast<size_t>(*size));
  size_t got = 0;
  TRY(Named(file().ReadAt(bytes->data(), bytes->size(), 0, &got)));
  // A short read is accepted and trimmed to what arrived, where ReadWholeRecords fails; position_
  // is left alone.
  bytes->resize(got);
  return Status::Ok();
}

Status RecordFile::Sync() {
  if (!is_open()) return NotOpen(Op::kSync);
  TRY(Flush());
  return Named(file().Sync());
}

}  // namespace tambriel
