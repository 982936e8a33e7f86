// A named file of fixed-size records.  Sequential reads and writes are
// served from block buffers, so a phase that walks a whole file costs a
// few system calls, not one per record; position, size and error numbers
// behave as if every record went to the disk on its own, except that a
// full disk may show at a later write, or at Size, Sync or Close, rather
// than at the write that met it: a run checks all of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"

// How an existing record file is opened, one setting for the whole run.
enum class FileAccessMode : uint8_t {
  kReadWrite = 2,            // read and write, compatibility sharing
  kReadOnlyDenyNone = 0x40,  // read only; others may read and write meanwhile
};

class RecordFile {
 public:
  explicit RecordFile(Dos& dos) : dos_(dos) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(std::string dos_name) { name_ = std::move(dos_name); }
  const std::string& name() const { return name_; }
  // The host file behind the name, known once the file is open.
  const std::string& host_path() const { return host_path_; }
  bool is_open() const { return fd_ >= 0; }

  int OpenExisting(size_t record_size, FileAccessMode mode);
  int Create(size_t record_size);
  int Read(void* record);
  int Write(const void* record);
  int Seek(int64_t index);
  int Size(int64_t* records);
  int Close();
  int Delete();
  int Rename(const std::string& new_dos_path);

  // Every whole record from the start, in one read.
  int ReadAll(std::vector<uint8_t>* bytes, int64_t* records);
  // Every byte of the file, a partial last record included.
  int ReadRaw(std::vector<uint8_t>* bytes);
  // Writes out buffered records and asks the disk to keep them.
  int Sync();

 private:
  int Flush();
  void Forget();

  Dos& dos_;
  std::string name_;
  std::string host_path_;
  int fd_ = -1;
  size_t record_size_ = 1;
  int64_t position_ = 0;  // in records

  std::vector<uint8_t> read_cache_;
  int64_t read_cache_start_ = 0;  // byte offset of read_cache_[0]
  std::vector<uint8_t> pending_;
  int64_t pending_start_ = 0;  // byte offset of pending_[0]
};
