// A named file of fixed-size records.  An existing file is read and
// written in place; a created one is written whole as a replacement (dos.h)
// and takes the file's place when it is closed.  Sequential reads and writes are
// served from block buffers, so a phase that walks a whole file costs a
// few system calls, not one per record; position, size and error numbers
// behave as if every record went to the disk on its own, except that a
// full disk may show at a later write, or at Size, Sync or Close, rather
// than at the write that met it: a run checks all of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "dos/dos.h"
#include "dos/location.h"

namespace tambriel {

// How an existing record file is opened, one setting for the whole run.
enum class FileAccessMode : uint8_t {
  kReadWrite = 2,            // read and write, compatibility sharing
  kReadOnlyDenyNone = 0x40,  // read only; others may read and write meanwhile
};

class RecordFile {
 public:
  RecordFile(Dos& dos, Location where) : dos_(dos), where_(std::move(where)) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const Location& location() const { return where_; }
  bool is_open() const { return file().is_open(); }

  Status OpenExisting(size_t record_size, FileAccessMode mode);
  // Starts the file anew; the old one stays until Close() puts this one in
  // its place.  Dropped before that, the new file is abandoned.
  Status Create(size_t record_size);
  // After Create: the file is one the run removes again (Replacement).
  void SkipDurability() { replacement_.SkipDurability(); }
  Status Read(void* record);
  Status Write(const void* record);
  Status Seek(int64_t index);
  Result<int64_t> Size();
  // What the open file is: its identity and when it was last written.
  Result<FileInfo> Info();
  Status Close();
  Status Delete();
  // From then on the file carries the new name.
  Status Rename(const Location& to);

  // Every whole record from the start, in one read.  A file of more than
  // |most_bytes| is not read: that fails with kTooLarge.
  Status ReadAll(std::vector<uint8_t>* bytes, int64_t* records, int64_t most_bytes);
  // The same, straight into records the file's record size long: a large
  // file is read once into its records, not into bytes to be taken apart.
  template <class Record>
  Status ReadAll(std::vector<Record>* records, int64_t most_bytes) {
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
    int64_t count = 0;
    return ReadWholeRecords(sizeof(Record), most_bytes, &count, [records](size_t n) {
      records->resize(n);
      return reinterpret_cast<uint8_t*>(records->data());
    });
  }
  // Every byte of the file, a partial last record included, likewise.
  Status ReadRaw(std::vector<uint8_t>* bytes, int64_t most_bytes);
  // Writes out buffered records and asks the disk to keep them.
  Status Sync();

 private:
  // Every whole record of |unit| bytes (the record size) in one read, into
  // the storage |storage| gives for that many.
  Status ReadWholeRecords(size_t unit, int64_t most_bytes, int64_t* records,
                          const std::function<uint8_t*(size_t records)>& storage);
  Status Flush();
  void Forget();
  Status NotOpen(Op op) const;
  Status Named(Status s) const { return where_.Named(std::move(s)); }
  File& file() { return replacement_.is_open() ? replacement_.file() : file_; }
  const File& file() const {
    return replacement_.is_open() ? const_cast<Replacement&>(replacement_).file() : file_;
  }

  Dos& dos_;
  Location where_;
  File file_;               // an existing file, opened in place
  Replacement replacement_;  // a created one, until it is closed
  Status lost_write_;        // a write to the created file that failed
  size_t record_size_ = 1;
  int64_t position_ = 0;  // in records

  std::vector<uint8_t> read_cache_;
  int64_t read_cache_start_ = 0;  // byte offset of read_cache_[0]
  std::vector<uint8_t> pending_;
  int64_t pending_start_ = 0;  // byte offset of pending_[0]
};

}  // namespace tambriel
