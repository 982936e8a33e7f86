// The floor of a compress: what a /C must do to a board and nothing more,
// for the benchmark to hold the tool against.  It makes the map with the
// program's own rules (PlaceAreas, RenumberReference), so its results are
// the tool's by construction, and spends on the files only what the job
// needs:
//
//   read QUICKCFG.DAT's MenuPath and FILECFG.DAT, make the map;
//   list the menu folder once; read each menu file once into one buffer,
//   patch it there, write its changed bytes back in one write;
//   one syncfs for each file system that holds a changed menu;
//   write, fsync and rename the new FILECFG.DAT, fsync the board folder;
//   MENUS.ERR, the same bytes the tool writes, made by the first report
//   and written as the reports come, through one buffer;
//   TAMBRIEL.RPT, the same bytes the tool writes: the areas that moved,
//   then each rewritten entry as the menus are read, through one buffer of
//   its own, then the reported entries, kept in short till the end.
//
// With --guarded it adds what the tool guarantees, in the least data and
// flushes that guarantee takes:
//
//   FILECFG.OLD, the backup, written whole beside its place, fsynced and
//   renamed into it;
//   the new FILECFG.DAT written, and a journal of the old bytes of every
//   record the commit rewrites (the new bytes follow from the backup and
//   the rules), both durable with the board folder before the first write
//   in place, FILECFG.DAT's rename: where a flush of the whole file system
//   keeps everything written there (as the tool tells it), by one syncfs
//   after both are written, else each fsynced and the folder fsynced;
//   the menus written and flushed (each fsynced where a whole flush would
//   not keep them); the journal removed and that made durable.  The
//   menus' old bytes are kept from the one read; the bytes a write carries
//   between its first change and its last are read again from the file
//   (from the page cache), through the file held open since
//   that read (opened again once the open-file limit leaves no room), and
//   every change is checked against the old bytes there.  Each file is
//   proved to be the one read, as the tool proves it: its identity, size
//   and modification time taken at its open; its name, relative to the
//   menu folder, looked at again for every file to be changed before the
//   new FILECFG.DAT is staged, and once more just before its write.
//   MENUS.ERR and TAMBRIEL.RPT are each written under a name of their own
//   and take the old file's place in one rename once the commit stands, so
//   an ending halfway leaves the old ones.
//
//   floor [--guarded] BOARD
//
// BOARD is the host folder of QUICKCFG.DAT and FILECFG.DAT.  The current
// folder is the run's start folder, which gets MENUS.ERR and TAMBRIEL.RPT;
// MenuPath ("C:\..") is found on the host through TAMBRIEL_DRIVE_<letter>,
// as for the tool.
// Names are taken as the bench's boards write them (FILECFG.DAT,
// QUICKCFG.DAT, the folders of MenuPath): there are no case-blind look-ups,
// no lock, no work files, no screen, and on anything unexpected it stops
// with exit status 1.  A regular file on a local file system hands over
// everything it holds in one read: a short read is taken as its end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "areadata/records.h"
#include "dos/disk.h"
#include "dos/environment.h"
#include "dos/names.h"
#include "menus/area_reference.h"
#include "menus/menu_error_log.h"
#include "menus/menu_record.h"
#include "board/rebuild_rules.h"

namespace {

using tambriel::AreaRecord;
using tambriel::kAreaRecordSize;
using tambriel::kEntryDataOffset;
using tambriel::kEntryTypeOffset;
using tambriel::kMenuRecordSize;

constexpr char kNewName[] = "FLOOR.NEW";
constexpr char kBackupTemp[] = "FLOOR.OL$";
constexpr char kBackupName[] = "FILECFG.OLD";
constexpr char kJournalName[] = "FLOOR.JNL";
constexpr char kLogTemp[] = "FLOOR.$$$";
constexpr char kLogName[] = "MENUS.ERR";
constexpr char kReportTemp[] = "FLOOR.RP$";
constexpr char kReportName[] = "TAMBRIEL.RPT";
constexpr size_t kListingBytes = 1 << 20;
constexpr size_t kJournalChunk = 1 << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void Stop(const std::string& why) {
  std::fprintf(stderr, "floor: %s\n", why.c_str());
  std::exit(1);
}

int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  if (fd < 0) Fail(name);
  return fd;
}

void CloseFd(int fd, const char* what) {
  if (::close(fd) != 0) Fail(what);
}

void WriteAt(int fd, const uint8_t* p, size_t n, off_t offset, const char* what) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, offset);
    if (w <= 0) Fail(what);
    p += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
}

void Sync(int fd, const char* what) {
  if (::fsync(fd) != 0) Fail(what);
}

// A file written whole under |name| in |dir|, made durable when |sync|.
void WriteNewFile(int dir, const char* name, const void* bytes, size_t n, mode_t mode, bool sync) {
  int fd = OpenAt(dir, name, O_WRONLY | O_CREAT | O_TRUNC, mode);
  WriteAt(fd, static_cast<const uint8_t*>(bytes), n, 0, name);
  if (sync) Sync(fd, name);
  CloseFd(fd, name);
}

// ------------------------------------------------------------ the board

// MenuPath "X:\A\B\" as a host folder: the drive's folder, then the
// components as written.
std::string MenuFolder(int board) {
  using tambriel::kMenuPathCapacity;
  using tambriel::kMenuPathOffset;
  int fd = OpenAt(board, "QUICKCFG.DAT", O_RDONLY);
  uint8_t field[1 + kMenuPathCapacity];
  if (::pread(fd, field, sizeof field, kMenuPathOffset) != static_cast<ssize_t>(sizeof field)) {
    Fail("QUICKCFG.DAT");
  }
  CloseFd(fd, "QUICKCFG.DAT");
  std::string path(reinterpret_cast<const char*>(field + 1),
                   std::min<size_t>(field[0], kMenuPathCapacity));
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
    Stop("MenuPath " + path + " is not of the form X:\\...");
  }
  char letter = static_cast<char>(path[0] & ~0x20);
  const char* root = std::getenv((std::string("TAMBRIEL_DRIVE_") + letter).c_str());
  if (root == nullptr || *root == '\0') Stop(std::string("no drive ") + letter + ":");
  std::string host = root;
  for (size_t i = 2; i < path.size(); ++i) host += path[i] == '\\' ? '/' : path[i];
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

struct BoardFile {
  std::vector<uint8_t> bytes;
  mode_t mode = 0;
};

BoardFile ReadFilecfg(int board) {
  BoardFile f;
  int fd = OpenAt(board, "FILECFG.DAT", O_RDONLY);
  struct stat st;
  if (::fstat(fd, &st) != 0) Fail("FILECFG.DAT");
  if (st.st_size > tambriel::kMostBoardFileBytes) Stop("FILECFG.DAT has more than 32767 records");
  f.mode = st.st_mode & 07777;
  f.bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < f.bytes.size()) {
    ssize_t r = ::read(fd, f.bytes.data() + got, f.bytes.size() - got);
    if (r < 0) Fail("FILECFG.DAT");
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  f.bytes.resize(got);
  CloseFd(fd, "FILECFG.DAT");
  return f;
}

// The lines a compress's own index gives: the export writes the name of
// every named area and CR LF, and the import reads each line as the text
// reader does (at most 66 characters of it, CR or LF alone ending it, the
// first Ctrl-Z ending the file).
std::vector<std::string> IndexLines(const std::vector<AreaRecord>& work) {
  std::string text;
  for (const AreaRecord& r : work) {
    if (r.IsBlank()) continue;
    text += r.Name().view();
    text += "\r\n";
  }
  text.resize(std::min(text.size(), text.find('\x1a')));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    std::string line;
    while (i < text.size() && line.size() < tambriel::kNameCapacity && text[i] != '\r' &&
           text[i] != '\n') {
      line += text[i++];
    }
    lines.push_back(std::move(line));
    while (i < text.size()) {
      char c = text[i++];
      if (c == '\r') {
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      }
      if (c == '\n') break;
    }
  }
  return lines;
}

// ------------------------------------------------------------ MENUS.ERR

// The log's bytes, as the tool's error log writes them, written as they
// come through one buffer.  The first report makes the file: a run without
// reports leaves an older log as it is.  With |in_one_rename| the log is
// written under a name of its own and takes the old one's place at Finish.
class ErrorLog {
 public:
  ErrorLog(std::string contact, bool in_one_rename)
      : contact_(std::move(contact)), in_one_rename_(in_one_rename) {}

  void Add(const std::string& menu, int64_t record, uint8_t type, const std::string& text) {
    if (fd_ < 0) {
      fd_ = OpenAt(AT_FDCWD, in_one_rename_ ? kLogTemp : kLogName, O_WRONLY | O_CREAT | O_TRUNC,
                   0666);
      text_.reserve(kLogChunk + 256);
      text_ += "\r\nThe Following Menu Records Could Not Be Processed.";
      text_ += "\r\nPlease Attempt To Correct These Errors And Rerun The Program";
      text_ += "\r\n\r\nIf Errors Persist Please Send Offending Menu To: ";
      text_ += "\r\n" + contact_ + "\r\n";
    }
    text_ += "\r\nError On Menu:" + menu;
    text_ += "\r\nError On Menu Entry #" + std::to_string(record);
    text_ += "\r\nError On Type:" + std::to_string(type);
    text_ += "\r\nCurrent Data :" + text + "\r\n\r\n";
    if (text_.size() >= kLogChunk) Flush();
  }

  void Finish() {
    if (fd_ < 0) return;
    Flush();
    CloseFd(fd_, kLogName);
    if (in_one_rename_ && ::rename(kLogTemp, kLogName) != 0) Fail(kLogName);
  }

 private:
  static constexpr size_t kLogChunk = 256 * 1024;

  void Flush() {
    WriteAt(fd_, reinterpret_cast<const uint8_t*>(text_.data()), text_.size(), written_, kLogName);
    written_ += static_cast<off_t>(text_.size());
    text_.clear();
  }

  std::string contact_;
  bool in_one_rename_;
  int fd_ = -1;
  off_t written_ = 0;
  std::string text_;
};

// ------------------------------------------------------------ the menus

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

struct MenuName {
  std::string name;
  dev_t dev = 0;  // 0: on the menu folder's file system
  bool operator<(const MenuName& o) const { return name < o.name; }
};

// The regular files matching *.mnu, in byte order of their names, from one
// listing.  An entry that is a link (or of a kind the listing does not
// tell) is looked at once, to follow it.
std::vector<MenuName> ListMenus(int folder, dev_t* folder_dev) {
  std::unique_ptr<char[]> buf(new char[kListingBytes]);
  std::vector<MenuName> names;
  for (;;) {
    long n = ::syscall(SYS_getdents64, folder, buf.get(), kListingBytes);
    if (n < 0) Fail("menu folder");
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const linux_dirent64*>(buf.get() + at);
      at += e->d_reclen;
      std::string_view name(e->d_name);
      if (name == "." || name == ".." || !tambriel::WildcardMatch("*.mnu", name)) continue;
      if (e->d_type == DT_REG) {
        names.push_back({std::string(name), 0});
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(folder, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        if (*folder_dev == 0) {
          struct stat fs;
          if (::fstat(folder, &fs) != 0) Fail("menu folder");
          *folder_dev = fs.st_dev;
        }
        names.push_back({std::string(name), st.st_dev == *folder_dev ? 0 : st.st_dev});
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------ TAMBRIEL.RPT

// The report's bytes, as the tool writes them: a line for each area whose
// number changed (or one saying none did), one for each rewritten entry in
// file and record order, then one for each reported entry.  The first two
// are written as they come through one buffer; the reported entries must
// follow every rewrite, so each is kept in short (its menu, its record, its
// text) and written at Finish through the same buffer.  With
// |in_one_rename| the report is written under a name of its own and takes
// the old one's place at Finish.  The buffer is the program's own storage,
// so it costs no call to get or give back.
class Report {
 public:
  explicit Report(bool in_one_rename) : in_one_rename_(in_one_rename) {}

  // The areas |map| moves; |before| is FILECFG.DAT's records as read.
  void Begin(const tambriel::RenumberMap& map, const std::vector<AreaRecord>& before) {
    bool moved = false;
    for (const tambriel::RenumberEntry& e : map) {
      if (e.old_area == e.new_area) continue;
      moved = true;
      Put("Area ");
      Number(e.old_area);
      Put(" Is Now Area ");
      Number(e.new_area);
      Put(": ");
      const size_t at = static_cast<size_t>(e.old_area - 1);
      if (at < before.size()) Put(before[at].Name().view());
      Put("\r\n");
    }
    if (!moved) Put("No Area Has A New Number\r\n");
  }

  void Rewritten(const std::string& menu, size_t record, std::string_view before,
                 std::string_view after) {
    Put(menu);
    Put(" Entry #");
    Number(static_cast<int64_t>(record));
    Put(": \"");
    Put(before);
    Put("\" Is Now \"");
    Put(after);
    Put("\"\r\n");
  }

  // |menu| is the file's place in the listing; |text| is at most a data
  // text long.
  void Reported(uint32_t menu, size_t record, const std::string& text) {
    if (text.size() > UINT8_MAX) Stop("a reported text longer than a data text");
    const uint32_t r = static_cast<uint32_t>(record);
    reported_.append(reinterpret_cast<const char*>(&menu), 4)
        .append(reinterpret_cast<const char*>(&r), 4)
        .append(1, static_cast<char>(text.size()))
        .append(text);
  }

  // The reported entries, |names| the menus' listing; then the report is
  // complete and put in place.
  void Finish(const std::vector<MenuName>& names) {
    for (size_t at = 0; at < reported_.size();) {
      uint32_t menu, record;
      std::memcpy(&menu, reported_.data() + at, 4);
      std::memcpy(&record, reported_.data() + at + 4, 4);
      const size_t n = static_cast<uint8_t>(reported_[at + 8]);
      Put(names[menu].name);
      Put(" Entry #");
      Number(record);
      Put(" Left As It Is, See MENUS.ERR: \"");
      Put(std::string_view(reported_).substr(at + 9, n));
      Put("\"\r\n");
      at += 9 + n;
    }
    Flush();
    CloseFd(fd_, kReportName);
    if (in_one_rename_ && ::rename(kReportTemp, kReportName) != 0) Fail(kReportName);
  }

 private:
  static constexpr size_t kReportChunk = 256 * 1024;
  static inline char buffer_[kReportChunk];

  void Put(std::string_view s) {
    while (!s.empty()) {
      if (used_ == kReportChunk) Flush();
      const size_t k = std::min(s.size(), kReportChunk - used_);
      std::memcpy(buffer_ + used_, s.data(), k);
      used_ += k;
      s.remove_prefix(k);
    }
  }

  void Number(int64_t v) {
    char digits[24];
    Put(std::string_view(digits, static_cast<size_t>(
                                     std::to_chars(digits, digits + sizeof digits, v).ptr - digits)));
  }

  // The file is made at the first write: every rebuild writes one.
  void Flush() {
    if (fd_ < 0) {
      fd_ = OpenAt(AT_FDCWD, in_one_rename_ ? kReportTemp : kReportName,
                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    WriteAt(fd_, reinterpret_cast<const uint8_t*>(buffer_), used_, written_, kReportName);
    written_ += static_cast<off_t>(used_);
    used_ = 0;
  }

  bool in_one_rename_;
  int fd_ = -1;
  off_t written_ = 0;
  size_t used_ = 0;
  std::string reported_;  // [menu u32][record u32][length u8][text] each
};

// One menu file read into |buf| (whole records only), the |menu|-th of the
// listing: every record that may hold a reference goes through the
// program's rule, and what it finds goes to the log and the report.
// Rewritten records are patched in |buf| and, when |changes| is given, each
// change is kept there as [offset u32][length u8][old bytes][new bytes].
// Returns the changed range of the file, [*first, *end).
void PlanMenu(uint8_t* buf, size_t records, uint32_t menu, const std::string& name,
              const tambriel::RenumberContext& context, ErrorLog& log, Report& report,
              size_t* first, size_t* end, std::vector<uint8_t>* changes) {
  *first = SIZE_MAX;
  *end = 0;
  tambriel::ReferenceOutcome ref;
  for (size_t i = 0; i < records; ++i) {
    uint8_t* rec = buf + i * kMenuRecordSize;
    if (!tambriel::MayHoldReference(rec)) continue;
    const std::string_view text = tambriel::EntryDataText(rec);
    tambriel::RenumberReference(text, context, ref);
    if (ref.reported) {
      log.Add(name, static_cast<int64_t>(i), rec[kEntryTypeOffset], ref.logged_text);
      report.Reported(menu, i, ref.logged_text);
    }
    if (!ref.rewritten) continue;
    // The length byte and the new text; the bytes of the field behind it
    // stay as read.
    uint8_t after[1 + tambriel::kEntryDataCapacity];
    after[0] = static_cast<uint8_t>(ref.new_text.size());
    std::memcpy(after + 1, ref.new_text.data(), ref.new_text.size());
    uint8_t* field = rec + kEntryDataOffset;
    size_t a = 0, b = 1 + ref.new_text.size();
    while (a < b && field[a] == after[a]) ++a;
    while (b > a && field[b - 1] == after[b - 1]) --b;
    if (a == b) continue;
    report.Rewritten(name, i, text, ref.new_text);
    const size_t at = i * kMenuRecordSize + kEntryDataOffset + a;
    if (changes != nullptr) {
      const uint32_t offset = static_cast<uint32_t>(at);
      const uint8_t* o = reinterpret_cast<const uint8_t*>(&offset);
      changes->insert(changes->end(), o, o + 4);
      changes->push_back(static_cast<uint8_t>(b - a));
      changes->insert(changes->end(), field + a, field + b);
      changes->insert(changes->end(), after + a, after + b);
    }
    std::memcpy(field + a, after + a, b - a);
    *first = std::min(*first, at);
    *end = std::max(*end, at + (b - a));
  }
}

// Reads a menu file of |name| into |buf|: returns its whole records.
// A buffer of uninitialised bytes: only the pages a read or a write
// touches cost memory.
struct Buffer {
  explicit Buffer(size_t n) : bytes(new uint8_t[n]), size(n) {}
  uint8_t* data() { return bytes.get(); }
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

// The one buffer every menu file is read into: room for the largest menu
// file and one byte more, to tell a larger file.
Buffer MenuBuffer() { return Buffer(static_cast<size_t>(tambriel::kMostMenuFileBytes) + 1); }

size_t ReadMenu(int fd, Buffer& buf, const std::string& name) {
  ssize_t got = ::read(fd, buf.data(), buf.size);
  if (got < 0) Fail(name);
  if (static_cast<size_t>(got) == buf.size) Stop(name + ": larger than a menu file can be");
  return static_cast<size_t>(got) / kMenuRecordSize;
}

// ------------------------------------------------------------ the journal

// FNV-1a over 64-bit words, then over the tail bytes.
uint64_t Checksum(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Writes the journal in chunks of one buffer: the backup's name and size,
// the menu folder, then per changed menu its name and the old bytes of
// each change; at the end the number of files and a checksum of all
// before it.
class JournalWriter {
 public:
  JournalWriter(int dir, const char* name)
      : name_(name), fd_(OpenAt(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
    buf_.reserve(kJournalChunk);
  }

  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
      size_t k = std::min(n, kJournalChunk - buf_.size());
      buf_.insert(buf_.end(), b, b + k);
      b += k;
      n -= k;
      if (buf_.size() == kJournalChunk) Flush();
    }
  }
  void PutU32(uint32_t v) { Put(&v, 4); }
  void PutText(const std::string& s) {
    PutU32(static_cast<uint32_t>(s.size()));
    Put(s.data(), s.size());
  }

  // The end, and the journal made durable when |sync|.
  void Finish(uint32_t files, bool sync) {
    PutU32(files);
    Flush();
    uint64_t h = sum_;
    buf_.insert(buf_.end(), reinterpret_cast<const uint8_t*>(&h),
                reinterpret_cast<const uint8_t*>(&h) + 8);
    WriteAt(fd_, buf_.data(), buf_.size(), offset_, name_);
    if (sync) Sync(fd_, name_);
    CloseFd(fd_, name_);
  }

 private:
  void Flush() {
    sum_ = Checksum(buf_.data(), buf_.size(), sum_);
    WriteAt(fd_, buf_.data(), buf_.size(), offset_, name_);
    offset_ += static_cast<off_t>(buf_.size());
    buf_.clear();
  }

  const char* name_;
  int fd_;
  std::vector<uint8_t> buf_;
  off_t offset_ = 0;
  uint64_t sum_ = 0xcbf29ce484222325ull;
};

// ------------------------------------------------------------ the runs

struct Rebuild {
  BoardFile filecfg;
  tambriel::RebuildInput input;
  const std::vector<AreaRecord>& work = input.work;
  tambriel::Placement placed;
  tambriel::RenumberContext context;
};

// The rebuild as the tool's compress makes it: the export's index of every
// named area, placed in order; a refusal of the tool stops the floor.
void MakeRebuild(int board, Rebuild& r) {
  r.filecfg = ReadFilecfg(board);
  const std::vector<uint8_t>& bytes = r.filecfg.bytes;
  const size_t whole = bytes.size() / kAreaRecordSize;
  if (whole < static_cast<size_t>(tambriel::kBoardAreas)) Stop("FILECFG.DAT has fewer than 200 records");
  std::vector<AreaRecord>& work = r.input.work;
  work.resize(whole);
  for (size_t i = 0; i < whole; ++i) {
    std::memcpy(work[i].bytes.data(), bytes.data() + i * kAreaRecordSize, kAreaRecordSize);
  }
  r.input.lines = IndexLines(work);
  r.input.area200 = work[199];
  r.placed = tambriel::PlaceAreas(r.input);
  if (r.placed.outcome != tambriel::Placing::kPlaced) Stop("the tool would refuse this board");
  if (!tambriel::EveryNamedAreaPlaced(r.placed, r.work)) Stop("the tool would refuse this board");
  r.context = tambriel::RenumberContextFor(r.placed, r.work);
}

// The new FILECFG.DAT: written beside the old one, and fsynced when |sync|.
void StageFilecfg(int board, const Rebuild& r, bool sync) {
  const std::vector<uint8_t>& rebuilt = r.placed.rebuilt;
  WriteNewFile(board, kNewName, rebuilt.data(), rebuilt.size(), r.filecfg.mode, sync);
}

void PutFilecfgInPlace(int board) {
  if (::renameat(board, kNewName, board, "FILECFG.DAT") != 0) Fail("FILECFG.DAT");
}

// One flush for each file system: the menu folder's through |folder|, any
// other through a file of it held open in |others|.
struct FileSystems {
  std::vector<std::pair<dev_t, int>> others;

  // Whether |fd| was kept to flush the file system |dev| (0: the folder's).
  bool Keep(dev_t dev, int fd) {
    if (dev == 0) return false;
    for (const auto& [d, f] : others) {
      if (d == dev) return false;
    }
    others.push_back({dev, fd});
    return true;
  }
  void Flush(int folder, bool folder_changed) {
    if (folder_changed && ::syncfs(folder) != 0) Fail("syncfs");
    for (const auto& [d, f] : others) {
      if (::syncfs(f) != 0) Fail("syncfs");
      CloseFd(f, "menu file");
    }
  }
};

int Floor(int board, int menus, Rebuild& r, ErrorLog& log, Report& report) {
  dev_t folder_dev = 0;
  std::vector<MenuName> names = ListMenus(menus, &folder_dev);
  Buffer buf = MenuBuffer();
  FileSystems fs;
  bool folder_changed = false;
  for (size_t k = 0; k < names.size(); ++k) {
    const MenuName& m = names[k];
    int fd = OpenAt(menus, m.name.c_str(), O_RDWR);
    size_t records = ReadMenu(fd, buf, m.name);
    size_t first, end;
    PlanMenu(buf.data(), records, static_cast<uint32_t>(k), m.name, r.context, log, report,
             &first, &end, nullptr);
    bool kept = false;
    if (first < end) {
      WriteAt(fd, buf.data() + first, end - first, static_cast<off_t>(first), m.name.c_str());
      if (m.dev == 0) folder_changed = true;
      kept = fs.Keep(m.dev, fd);
    }
    if (!kept) CloseFd(fd, m.name.c_str());
  }
  fs.Flush(menus, folder_changed);
  StageFilecfg(board, r, true);
  PutFilecfgInPlace(board);
  Sync(board, "board folder");
  log.Finish();
  report.Finish(names);
  return 0;
}

struct ChangedMenu {
  size_t name;                // in the listing
  int fd;                     // held open from the read, or -1: open it again
  size_t first, end;          // the range its write covers
  size_t changes, changes_end;  // its changes in the pool
  struct stat read;           // the file as it was read
};

bool SameFile(const struct stat& now, const struct stat& read) {
  return now.st_dev == read.st_dev && now.st_ino == read.st_ino;
}

// Whether |now| is the file |read| was, neither grown nor shrunk nor
// written since.
bool Unchanged(const struct stat& now, const struct stat& read) {
  return SameFile(now, read) && now.st_size == read.st_size &&
         now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

// The menu's name must still name the file that was read (|unchanged|: as
// it was read): a file saved in its place since would lose the write, or
// take one that was never proved.
void StillNamesIt(int menus, const std::string& name, const struct stat& read, bool unchanged) {
  struct stat now;
  if (::fstatat(menus, name.c_str(), &now, 0) != 0) Fail(name);
  if (!(unchanged ? Unchanged(now, read) : SameFile(now, read))) {
    Stop(name + ": another file has taken its place since it was read");
  }
}

int Guarded(int board, int menus, Rebuild& r, ErrorLog& log, Report& report,
            const std::string& menu_folder, bool whole) {
  struct stat board_st, menus_st;
  if (::fstat(board, &board_st) != 0) Fail("board folder");
  if (::fstat(menus, &menus_st) != 0) Fail("menu folder");

  // The backup first: whole, durable, under its name once it is complete.
  const std::vector<uint8_t>& original = r.filecfg.bytes;
  const size_t backup_bytes = r.work.size() * kAreaRecordSize;
  WriteNewFile(board, kBackupTemp, original.data(), backup_bytes, r.filecfg.mode, true);
  if (::renameat(board, kBackupTemp, board, kBackupName) != 0) Fail(kBackupName);

  // Every menu is read, and every change worked out, before anything is
  // written.  The files with changes stay open while the open-file limit
  // leaves room; the others are opened again for their write.
  dev_t folder_dev = menus_st.st_dev;
  std::vector<MenuName> names = ListMenus(menus, &folder_dev);
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("getrlimit");
  const size_t may_hold = limit.rlim_cur > 64 ? limit.rlim_cur - 64 : 0;
  Buffer buf = MenuBuffer();
  std::vector<uint8_t> pool;
  std::vector<ChangedMenu> changed;
  for (size_t k = 0; k < names.size(); ++k) {
    const MenuName& m = names[k];
    int fd = OpenAt(menus, m.name.c_str(), O_RDWR);
    ChangedMenu c{k, fd, 0, 0, pool.size(), 0, {}};
    if (::fstat(fd, &c.read) != 0) Fail(m.name);
    size_t records = ReadMenu(fd, buf, m.name);
    PlanMenu(buf.data(), records, static_cast<uint32_t>(k), m.name, r.context, log, report,
             &c.first, &c.end, &pool);
    c.changes_end = pool.size();
    if (c.first < c.end) {
      if (changed.size() >= may_hold) {
        CloseFd(fd, m.name.c_str());
        c.fd = -1;
      }
      changed.push_back(c);
    } else {
      CloseFd(fd, m.name.c_str());
    }
  }

  // Every file to be changed is still the one read, under its name.
  for (const ChangedMenu& c : changed) StillNamesIt(menus, names[c.name].name, c.read, true);

  // The new FILECFG.DAT and the journal, durable, before the first change
  // in place: the journal names the backup and holds the old bytes of every
  // change.
  StageFilecfg(board, r, !whole);
  JournalWriter journal(board, kJournalName);
  journal.Put("TAMBFLR1", 8);
  journal.PutText(kBackupName);
  journal.PutU32(static_cast<uint32_t>(backup_bytes));
  journal.PutText(menu_folder);
  for (const ChangedMenu& c : changed) {
    journal.PutText(names[c.name].name);
    uint32_t count = 0;
    for (size_t at = c.changes; at < c.changes_end; at += 5 + 2 * pool[at + 4]) ++count;
    journal.PutU32(count);
    for (size_t at = c.changes; at < c.changes_end; at += 5 + 2 * pool[at + 4]) {
      journal.Put(pool.data() + at, 5 + pool[at + 4]);
    }
  }
  journal.Finish(static_cast<uint32_t>(changed.size()), !whole);
  // The backup's name, the journal's, the new file's, and where one flush
  // keeps it all, the new file's bytes and the journal's.
  if (whole) {
    if (::syncfs(board) != 0) Fail("syncfs");
  } else {
    Sync(board, "board folder");
  }

  // The commit.
  PutFilecfgInPlace(board);
  FileSystems fs;
  bool folder_changed = false;
  for (const ChangedMenu& c : changed) {
    const MenuName& m = names[c.name];
    int fd = c.fd;
    if (fd >= 0) {
      StillNamesIt(menus, m.name, c.read, false);
    } else {
      fd = OpenAt(menus, m.name.c_str(), O_RDWR);
      struct stat opened;
      if (::fstat(fd, &opened) != 0) Fail(m.name);
      if (!SameFile(opened, c.read)) {
        Stop(m.name + ": another file has taken its place since it was read");
      }
    }
    const size_t n = c.end - c.first;
    if (::pread(fd, buf.data(), n, static_cast<off_t>(c.first)) != static_cast<ssize_t>(n)) {
      Fail(m.name);
    }
    // Each change must find its old bytes, and then takes its new ones.
    for (size_t at = c.changes; at < c.changes_end;) {
      uint32_t offset;
      std::memcpy(&offset, pool.data() + at, 4);
      const size_t len = pool[at + 4];
      uint8_t* here = buf.data() + (offset - c.first);
      if (std::memcmp(here, pool.data() + at + 5, len) != 0) {
        Stop(m.name + ": changed since it was read; the journal " + kJournalName + " stays");
      }
      std::memcpy(here, pool.data() + at + 5 + len, len);
      at += 5 + 2 * len;
    }
    WriteAt(fd, buf.data(), n, static_cast<off_t>(c.first), m.name.c_str());
    if (!whole) {
      Sync(fd, m.name.c_str());
      CloseFd(fd, m.name.c_str());
      continue;
    }
    if (m.dev == 0) folder_changed = true;
    if (!fs.Keep(m.dev, fd)) CloseFd(fd, m.name.c_str());
  }
  fs.Flush(menus, folder_changed);
  // FILECFG.DAT's rename must be on the disk before the journal's removal
  // is: the flush of the menus' file system took it there when the board
  // folder is on it.
  if (!folder_changed || board_st.st_dev != menus_st.st_dev) Sync(board, "board folder");
  if (::unlinkat(board, kJournalName, 0) != 0) Fail(kJournalName);
  Sync(board, "board folder");
  log.Finish();
  report.Finish(names);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool guarded = argc == 3 && std::strcmp(argv[1], "--guarded") == 0;
  if (argc != 2 && !guarded) {
    std::fprintf(stderr, "usage: floor [--guarded] BOARD\n");
    return 2;
  }
  const int board = ::open(argv[argc - 1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board < 0) Fail(argv[argc - 1]);
  const std::string menu_folder = MenuFolder(board);
  Rebuild r;
  MakeRebuild(board, r);
  ErrorLog log(tambriel::ContactLineSetting(tambriel::Environment::FromProcess()), guarded);
  Report report(guarded);
  report.Begin(r.placed.map, r.work);
  const int menus = ::open(menu_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (menus < 0) Fail(menu_folder);
  // As the tool tells it, the same way.
  const bool whole =
      guarded && tambriel::RealDisk().SyncsWholeFileSystem(tambriel::HostPath(argv[argc - 1]));
  return guarded ? Guarded(board, menus, r, log, report, menu_folder, whole)
                 : Floor(board, menus, r, log, report);
}
