#include "areadata/record_file.h"

#include <algorithm>
#include <cstring>

#include "dos/dos_error.h"

namespace {
constexpr size_t kBlockBytes = 64 * 1024;
}

RecordFile::~RecordFile() {
  // Whatever a run wrote reaches the file even when nothing closed it.
  if (fd_ >= 0) Close();
}

void RecordFile::Forget() {
  read_cache_.clear();
  pending_.clear();
  position_ = 0;
}

int RecordFile::OpenExisting(size_t record_size, FileAccessMode mode) {
  if (fd_ >= 0) Close();
  Forget();
  record_size_ = record_size;
  return dos_.OpenExisting(name_, mode == FileAccessMode::kReadWrite, &fd_, &host_path_);
}

int RecordFile::Create(size_t record_size) {
  if (fd_ >= 0) Close();
  Forget();
  record_size_ = record_size;
  return dos_.Create(name_, &fd_, &host_path_);
}

int RecordFile::Flush() {
  if (pending_.empty()) return 0;
  int err = dos_.WriteAt(fd_, pending_.data(), pending_.size(), pending_start_);
  pending_.clear();
  return err;
}

int RecordFile::Read(void* record) {
  if (fd_ < 0) return doserr::kFileNotOpen;
  if (int err = Flush()) return err;
  const int64_t offset = position_ * static_cast<int64_t>(record_size_);
  const int64_t cache_end = read_cache_start_ + static_cast<int64_t>(read_cache_.size());
  if (offset < read_cache_start_ || offset + static_cast<int64_t>(record_size_) > cache_end) {
    size_t want = std::max(record_size_, kBlockBytes / record_size_ * record_size_);
    read_cache_.resize(want);
    size_t got = 0;
    int err = dos_.ReadAt(fd_, read_cache_.data(), want, offset, &got);
    read_cache_.resize(got);
    read_cache_start_ = offset;
    if (err) return err;
    if (got < record_size_) return doserr::kDiskRead;
  }
  std::memcpy(record, read_cache_.data() + (offset - read_cache_start_), record_size_);
  ++position_;
  return 0;
}

int RecordFile::Write(const void* record) {
  if (fd_ < 0) return doserr::kFileNotOpen;
  const int64_t offset = position_ * static_cast<int64_t>(record_size_);
  read_cache_.clear();
  if (!pending_.empty() && pending_start_ + static_cast<int64_t>(pending_.size()) != offset) {
    if (int err = Flush()) return err;
  }
  if (pending_.empty()) pending_start_ = offset;
  const uint8_t* p = static_cast<const uint8_t*>(record);
  pending_.insert(pending_.end(), p, p + record_size_);
  ++position_;
  if (pending_.size() >= kBlockBytes) return Flush();
  return 0;
}

int RecordFile::Seek(int64_t index) {
  if (fd_ < 0) return doserr::kFileNotOpen;
  position_ = index;
  return 0;
}

int RecordFile::Size(int64_t* records) {
  if (fd_ < 0) return doserr::kFileNotOpen;
  if (int err = Flush()) return err;
  int64_t bytes = 0;
  if (int err = dos_.Size(fd_, &bytes)) return err;
  *records = bytes / static_cast<int64_t>(record_size_);
  return 0;
}

int RecordFile::Close() {
  if (fd_ < 0) return doserr::kFileNotOpen;
  int err = Flush();
  int close_err = dos_.Close(fd_);
  fd_ = -1;
  Forget();
  return err ? err : close_err;
}

int RecordFile::Delete() { return dos_.Delete(name_); }

int RecordFile::Rename(const std::string& new_dos_path) {
  int err = dos_.Rename(name_, new_dos_path);
  if (err == 0) name_ = new_dos_path;
  return err;
}

int RecordFile::ReadAll(std::vector<uint8_t>* bytes, int64_t* records) {
  if (int err = Size(records)) return err;
  bytes->resize(static_cast<size_t>(*records) * record_size_);
  size_t got = 0;
  if (int err = dos_.ReadAt(fd_, bytes->data(), bytes->size(), 0, &got)) return err;
  if (got < bytes->size()) return doserr::kDiskRead;
  position_ = *records;
  return 0;
}

int RecordFile::ReadRaw(std::vector<uint8_t>* bytes) {
  if (fd_ < 0) return doserr::kFileNotOpen;
  if (int err = Flush()) return err;
  int64_t size = 0;
  if (int err = dos_.Size(fd_, &size)) return err;
  bytes->resize(static_cast<size_t>(size));
  size_t got = 0;
  if (int err = dos_.ReadAt(fd_, bytes->data(), bytes->size(), 0, &got)) return err;
  bytes->resize(got);
  return 0;
}

int RecordFile::Sync() {
  if (fd_ < 0) return doserr::kFileNotOpen;
  if (int err = Flush()) return err;
  return dos_.Sync(fd_);
}
