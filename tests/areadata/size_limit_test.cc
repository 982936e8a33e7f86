// Files read whole have a largest size their kind allows; a larger one is
// refused before any of it is read, with the size and the limit for the
// operator, and a file far larger than memory costs no memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "areadata/text_file.h"
#include "dos/dos_error.h"
#include "support/drive_c.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Call;
using tambriel::test::FailsWith;
using tambriel::test::IsOk;
using tambriel::test::StatusText;

namespace {

using SizeLimits = tambriel::test::OnDriveC;

// One way a file is read whole.  |*units| is what the read gave: records
// or bytes, or -1 where the reader does not count them.
struct Reader {
  const char* what;
  const char* dos;
  int64_t most;
  std::function<Status(Dos&, const Location&, int64_t* units)> read;
  int64_t units_at_most;  // |*units| for a file of exactly |most| bytes
};

Status ReadAllRecords(Dos& dos, const Location& where, int64_t* units) {
  RecordFile f(dos, where);
  TRY(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone));
  std::vector<uint8_t> bytes;
  Status s = f.ReadAll(&bytes, units, kMostBoardFileBytes);
  TRY(f.Close());
  return s;
}

Status ReadWorkCopyRecords(Dos& dos, const Location& where, int64_t* units) {
  RecordFile f(dos, where);
  TRY(f.OpenExisting(kAreaRecordSize, FileAccessMode::kReadOnlyDenyNone));
  std::vector<AreaRecord> records;
  Status s = f.ReadAll(&records, kMostBoardFileBytes);
  *units = static_cast<int64_t>(records.size());
  TRY(f.Close());
  return s;
}

Status ReadRawMenu(Dos& dos, const Location& where, int64_t* units) {
  RecordFile f(dos, where);
  TRY(f.OpenExisting(kMenuRecordSize, FileAccessMode::kReadOnlyDenyNone));
  std::vector<uint8_t> bytes;
  Status s = f.ReadRaw(&bytes, kMostMenuFileBytes);
  *units = static_cast<int64_t>(bytes.size());
  TRY(f.Close());
  return s;
}

Status OpenText(Dos& dos, const Location& where, int64_t most, int64_t* units) {
  TextFile f(dos, where);
  *units = -1;
  Status s = f.OpenRead(most);
  if (f.is_open()) TRY(f.Close());
  return s;
}

const Reader kReaders[] = {
    {"a board file, every record", "FILECFG.DAT", kMostBoardFileBytes, ReadAllRecords,
     kMostAreaRecords},
    {"a work copy, into its records", "FILECFG.TMP", kMostBoardFileBytes, ReadWorkCopyRecords,
     kMostAreaRecords},
    {"a menu, every byte", "MAIN.MNU", kMostMenuFileBytes, ReadRawMenu, kMostMenuFileBytes},
    {"an index", "FILECFG.IDX", kMostIndexBytes,
     [](Dos& dos, const Location& where, int64_t* units) {
       return OpenText(dos, where, kMostIndexBytes, units);
     },
     -1},
    {"a count file", "TAMBRIEL.NUM", kMostCountFileBytes,
     [](Dos& dos, const Location& where, int64_t* units) {
       return OpenText(dos, where, kMostCountFileBytes, units);
     },
     -1},
};

// A file of |size| bytes that takes no room on the disk.
void MakeSparse(const std::string& path, int64_t size) {
  WriteFileBytes(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

std::string TooLargeDetail(int64_t size, int64_t most) {
  return std::to_string(size) + " Bytes, At Most " + std::to_string(most);
}

TEST_F(SizeLimits, AFileOfTheLargestSizeIsReadAndOneByteMoreIsRefusedUnread) {
  // The limits follow from what a file of each kind can hold: 32,767
  // records, the last perhaps followed by part of one more.
  EXPECT_EQ(kMostBoardFileBytes, 32767 * 234 + 233);
  EXPECT_EQ(kMostMenuFileBytes, 32767 * 167 + 166);
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.what);
    const Location where = At(r.dos);
    MakeSparse(where.host.str(), r.most);
    int64_t units = -2;
    Status fits = r.read(dos_, where, &units);
    EXPECT_TRUE(IsOk(fits));
    EXPECT_EQ(units, r.units_at_most);

    MakeSparse(where.host.str(), r.most + 1);
    const int reads = disk_.Count(Call::kReadAt);
    Status refused = r.read(dos_, where, &units);
    EXPECT_TRUE(FailsWith(refused, StatusKind::kTooLarge, Op::kRead));
    EXPECT_EQ(refused.dos_path(), DosPath(r.dos));
    EXPECT_EQ(refused.host_path(), where.host);
    EXPECT_EQ(refused.detail(), TooLargeDetail(r.most + 1, r.most));
    EXPECT_EQ(disk_.Count(Call::kReadAt), reads) << "read before it was refused";
    EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(where.host.str()).size()), r.most + 1);
  }
}

// How much address space the process has now.
size_t AddressSpace() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long pages = 0;
  const int got = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  return got == 1 ? pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs |body| in a child process that may map no more than |room| bytes
// beyond what it starts with, and gives back what |body| returned, or how
// the child ended otherwise.  (The address sanitizer maps terabytes of
// shadow memory up front: under it the child runs without the limit.)
std::string InChildWithRoom(size_t room, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(out[0]);
    std::string said;
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = AddressSpace() + room;
    if (!kAddressSanitizer && ::setrlimit(RLIMIT_AS, &limit) != 0) {
      said = "no limit";
    } else {
      try {
        said = body();
      } catch (const std::exception& e) {
        said = std::string("threw ") + e.what();
      }
    }
    size_t at = 0;
    while (at < said.size()) {
      const ssize_t put = ::write(out[1], said.data() + at, said.size() - at);
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    said.append(buf, static_cast<size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return said + " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return said;
}

TEST_F(SizeLimits, AFileFarLargerThanMemoryIsRefusedWithoutTakingAnyOfIt) {
  constexpr int64_t kHuge = int64_t{64} << 30;
  constexpr size_t kRoom = size_t{256} << 20;
  for (const Reader& r : kReaders) {
    SCOPED_TRACE(r.what);
    const Location where = At(r.dos);
    MakeSparse(where.host.str(), kHuge);
    const std::string said = InChildWithRoom(kRoom, [&] {
      int64_t units = -2;
      return StatusText(r.read(dos_, where, &units));
    });
    Status expected = where.Named(TooLarge(where.host, kHuge, r.most));
    EXPECT_EQ(said, StatusText(expected));
    EXPECT_NE(said.find(TooLargeDetail(kHuge, r.most)), std::string::npos) << said;
    ::unlink(where.host.c_str());
  }
}

}  // namespace
