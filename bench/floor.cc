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
// With --guarded it does what the tool guarantees, in the least data,
// calls and flushes each guarantee takes, and with the tool's own code
// where the guarantee is that code (the change's encoding, the digests,
// the self-check):
//
//   the lock: TAMBRIEL.LCK in the board folder opened or made (no link
//   followed, never waiting), a regular file, an OFD lock on it, still
//   the file its name gives, cut back and given the pid line; at the end
//   looked at once more and removed.  No journal TAMBRIEL.JNL left by a
//   crash (one look: the journal is only worth writing if a run looks for
//   it);
//   FILECFG.DAT read once; FILECFG.OLD, the backup, written whole beside
//   its place, fsynced and renamed into it;
//   the work files the export half hands the import half, FILECFG.IDX (the
//   name of every named area, CR LF) and FILECFG.TMP (every record),
//   written in the start folder, read back through the descriptor that
//   wrote them, and removed: the map is made from what was read back, and
//   the records read back must be FILECFG.DAT's;
//   every menu read and every change worked out with the tool's rule
//   (RenumberMenuRecord) before anything is written, each file's identity,
//   size and times taken at its open; the files with changes stay open
//   while the open-file limit leaves room, as the tool's;
//   the proof, before the journal: for every menu its identity, size and
//   times through its descriptor again (and, for a menu with changes,
//   through its name in the menu folder, no link followed), the whole file
//   read again, every change's old bytes found there, the SHA-256 digest
//   of what it will hold (of what it holds, without changes), the
//   self-check (tambriel::SelfCheck), and for a menu with changes a look
//   for a hole in its write range (room given only where there is one);
//   the digests of FILECFG.DAT before and after;
//   MENUS.ERR and TAMBRIEL.RPT written under names of their own before the
//   stage, so that the flushes of the commit take them to the disk where
//   they can (else each is fsynced), and renamed over the old files once
//   the commit stands;
//   the stage: the new FILECFG.DAT as TAMBRIEL.NEW and the journal
//   TAMBRIEL.JNL in the tool's own encoding (tambriel::EncodeChange of the
//   change as a tambriel::BoardChange, written a MiB at a time); then both
//   made durable with the board folder: where a flush of the whole file
//   system keeps everything written there (as the tool tells it: ext3,
//   ext4, XFS, Btrfs on Linux 5.8 or later), by one syncfs, else each
//   fsynced and the folder fsynced;
//   FILECFG.DAT exchanged with TAMBRIEL.NEW in one renameat2, and the file
//   exchanged out proved to be the one read (its identity, size and
//   modification time by its name, no link followed, and its bytes read
//   back and compared);
//   each menu with changes: its descriptor and its name looked at once more
//   just before its write, the bytes it covers read again (page cache),
//   every change checked against its old bytes, one write; then one
//   syncfs (each fsynced where a whole flush would not keep them);
//   the last look: FILECFG.DAT, by its whole path, still the new file;
//   every menu without changes unchanged; the menu folder opened again by
//   its path, still the folder held open (each menu is looked up relative
//   to it), listed again and its menu files the ones planned on;
//   the old FILECFG.DAT removed, the journal renamed to the undo record
//   TAMBRIEL.UND and cut back to its first part, the board folder fsynced.
//
//   floor [--guarded] BOARD
//
// BOARD is the host folder of QUICKCFG.DAT and FILECFG.DAT.  The current
// folder is the run's start folder, which gets MENUS.ERR and TAMBRIEL.RPT
// (and, guarded, the work files); MenuPath ("C:\..") is found on the host
// through TAMBRIEL_DRIVE_<letter>, as for the tool.
// Names are taken as the bench's boards write them (FILECFG.DAT,
// QUICKCFG.DAT, the folders of MenuPath): there are no case-blind look-ups,
// no settings but MenuPath and the contact line, no screen, and on
// anything unexpected it stops with exit status 1 (guarded: leaving the
// journal, if it wrote one, for the tool's next run to put the board
// back).  Guarded, it takes no menu that is a link, holds no Ctrl-C, and
// does not put the board back itself.  A regular file on a local file
// system hands over everything it holds in one read: a short read is taken
// as its end.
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
#include "board/board_change.h"
#include "board/change_codec.h"
#include "board/rebuild_rules.h"
#include "board/self_check.h"
#include "dos/disk.h"
#include "dos/environment.h"
#include "dos/names.h"
#include "dos/open_files.h"
#include "menus/area_reference.h"
#include "menus/menu_change.h"
#include "menus/menu_error_log.h"
#include "menus/menu_record.h"

namespace {

using tambriel::AreaRecord;
using tambriel::kAreaRecordSize;
using tambriel::kEntryDataOffset;
using tambriel::kEntryTypeOffset;
using tambriel::kMenuRecordSize;

constexpr char kNewName[] = "FLOOR.NEW";
constexpr char kBackupTemp[] = "FLOOR.OL$";
constexpr char kBackupName[] = "FILECFG.OLD";
constexpr char kLogTemp[] = "FLOOR.$$$";
constexpr char kLogName[] = "MENUS.ERR";
constexpr char kReportTemp[] = "FLOOR.RP$";
constexpr char kReportName[] = "TAMBRIEL.RPT";
constexpr size_t kListingBytes = 1 << 20;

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
// components as written.  |*as_named| is MenuPath as a change names the
// menu folder: one closing separator dropped, as the tool drops it.
std::string MenuFolder(int board, std::string* as_named = nullptr) {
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
  if (as_named != nullptr) {
    *as_named = path;
    const size_t n = as_named->size();
    if (n > 1 && ((*as_named)[n - 1] == '\\' || (*as_named)[n - 1] == '/') &&
        (*as_named)[n - 2] != ':') {
      as_named->pop_back();
    }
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
  struct stat seen = {};  // the file as it was read
};

BoardFile ReadFilecfg(int board) {
  BoardFile f;
  int fd = OpenAt(board, "FILECFG.DAT", O_RDONLY);
  struct stat& st = f.seen;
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

// The index a compress's export writes: the name of every named area and
// CR LF.
std::string IndexText(const std::vector<AreaRecord>& work) {
  std::string text;
  for (const AreaRecord& r : work) {
    if (r.IsBlank()) continue;
    text += r.Name().view();
    text += "\r\n";
  }
  return text;
}

// The lines of an index as the import reads them, as the text reader does
// (at most 66 characters of each, CR or LF alone ending it, the first
// Ctrl-Z ending the file).
std::vector<std::string> IndexLines(std::string text) {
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
// written under a name of its own and takes the old one's place at
// PutInPlace.
class ErrorLog {
 public:
  ErrorLog(std::string contact, bool in_one_rename)
      : contact_(std::move(contact)), in_one_rename_(in_one_rename) {}

  void Add(std::string_view menu, int64_t record, uint8_t type, std::string_view text) {
    if (fd_ < 0) {
      fd_ = OpenAt(AT_FDCWD, in_one_rename_ ? kLogTemp : kLogName, O_WRONLY | O_CREAT | O_TRUNC,
                   0666);
      text_.reserve(kLogChunk + 256);
      text_ += "\r\nThe Following Menu Records Could Not Be Processed.";
      text_ += "\r\nPlease Attempt To Correct These Errors And Rerun The Program";
      text_ += "\r\n\r\nIf Errors Persist Please Send Offending Menu To: ";
      text_ += "\r\n" + contact_ + "\r\n";
    }
    text_.append("\r\nError On Menu:").append(menu);
    text_.append("\r\nError On Menu Entry #");
    Number(record);
    text_.append("\r\nError On Type:");
    Number(type);
    text_.append("\r\nCurrent Data :").append(text).append("\r\n\r\n");
    if (text_.size() >= kLogChunk) Flush();
  }

  // The log written out whole and closed, fsynced first when |sync|.
  void Complete(bool sync) {
    if (fd_ < 0) return;
    Flush();
    if (sync) Sync(fd_, kLogName);
    CloseFd(fd_, kLogName);
    fd_ = -1;
    made_ = true;
  }
  void PutInPlace() {
    if (made_ && in_one_rename_ && ::rename(kLogTemp, kLogName) != 0) Fail(kLogName);
  }
  void Finish() {
    Complete(false);
    PutInPlace();
  }

 private:
  static constexpr size_t kLogChunk = 256 * 1024;

  void Number(int64_t v) {
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  }

  void Flush() {
    WriteAt(fd_, reinterpret_cast<const uint8_t*>(text_.data()), text_.size(), written_, kLogName);
    written_ += static_cast<off_t>(text_.size());
    text_.clear();
  }

  std::string contact_;
  bool in_one_rename_;
  int fd_ = -1;
  bool made_ = false;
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
// listing into |buf| (kListingBytes).  An entry that is a link (or of a
// kind the listing does not tell) is looked at once, to follow it.
std::vector<MenuName> ListMenus(int folder, dev_t* folder_dev, char* buf) {
  std::vector<MenuName> names;
  for (;;) {
    long n = ::syscall(SYS_getdents64, folder, buf, kListingBytes);
    if (n < 0) Fail("menu folder");
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const linux_dirent64*>(buf + at);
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
// follow every rewrite, so the plain floor keeps each in short (its menu,
// its record, its text) and writes it at Finish through the same buffer.
// With |in_one_rename| the report is written under a name of its own and
// takes the old one's place at PutInPlace.  The buffer is the program's
// own storage, so it costs no call to get or give back.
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

  void Rewritten(std::string_view menu, int64_t record, std::string_view before,
                 std::string_view after) {
    Put(menu);
    Put(" Entry #");
    Number(record);
    Put(": \"");
    Put(before);
    Put("\" Is Now \"");
    Put(after);
    Put("\"\r\n");
  }

  // |menu| is the file's place in the listing; |text| is at most a data
  // text long.
  void Reported(uint32_t menu, size_t record, const std::string& text,
                tambriel::ReportReason reason, int area) {
    if (text.size() > UINT8_MAX) Stop("a reported text longer than a data text");
    const uint32_t r = static_cast<uint32_t>(record);
    const auto a = static_cast<uint16_t>(area);
    reported_.append(reinterpret_cast<const char*>(&menu), 4)
        .append(reinterpret_cast<const char*>(&r), 4)
        .append(1, static_cast<char>(reason))
        .append(reinterpret_cast<const char*>(&a), 2)
        .append(1, static_cast<char>(text.size()))
        .append(text);
  }

  // A reported entry's line, written now: every rewrite is written.
  void ReportedLine(std::string_view menu, int64_t record, std::string_view text,
                    tambriel::ReportReason reason, int area) {
    Put(menu);
    Put(" Entry #");
    Number(record);
    Put(" Left As It Is (");
    Why(reason, area);
    Put("), See MENUS.ERR: \"");
    Put(text);
    Put("\"\r\n");
  }

  // The reported entries kept in short, |names| the menus' listing; then
  // the report is written out whole and closed, fsynced first when |sync|.
  void Complete(const std::vector<MenuName>& names, bool sync) {
    for (size_t at = 0; at < reported_.size();) {
      uint32_t menu, record;
      std::memcpy(&menu, reported_.data() + at, 4);
      std::memcpy(&record, reported_.data() + at + 4, 4);
      const auto reason = static_cast<tambriel::ReportReason>(reported_[at + 8]);
      uint16_t area;
      std::memcpy(&area, reported_.data() + at + 9, 2);
      const size_t n = static_cast<uint8_t>(reported_[at + 11]);
      ReportedLine(names[menu].name, record, std::string_view(reported_).substr(at + 12, n), reason,
                   area);
      at += 12 + n;
    }
    Flush();
    if (sync) Sync(fd_, kReportName);
    CloseFd(fd_, kReportName);
  }
  void PutInPlace() {
    if (in_one_rename_ && ::rename(kReportTemp, kReportName) != 0) Fail(kReportName);
  }
  void Finish(const std::vector<MenuName>& names) {
    Complete(names, false);
    PutInPlace();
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
  // Why an entry was left as it is, as the tool's report says it.
  void Why(tambriel::ReportReason reason, int area) {
    switch (reason) {
      case tambriel::ReportReason::kUnreadable:
        return Put("Its Reference Cannot Be Read");
      case tambriel::ReportReason::kBlankArea:
        Put("Area ");
        Number(area);
        return Put(" Is Blank");
      case tambriel::ReportReason::kPastLastRecord:
        Put("Area ");
        Number(area);
        return Put(" Is Past The Last Record: It Names No Area");
      case tambriel::ReportReason::kPastTheMap:
        Put("Area ");
        Number(area);
        return Put(" Moves, And A Menu Cannot Name An Area Past 255");
      case tambriel::ReportReason::kNoRoom:
        Put("The New Number Of Area ");
        Number(area);
        return Put(" Does Not Fit In The Entry");
    }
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
// Rewritten records are patched in |buf|.  Returns the changed range of
// the file, [*first, *end).
void PlanMenu(uint8_t* buf, size_t records, uint32_t menu, const std::string& name,
              const tambriel::RenumberContext& context, ErrorLog& log, Report& report,
              size_t* first, size_t* end) {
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
      report.Reported(menu, i, ref.logged_text, ref.reason, ref.area);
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
    report.Rewritten(name, static_cast<int64_t>(i), text, ref.new_text);
    const size_t at = i * kMenuRecordSize + kEntryDataOffset + a;
    std::memcpy(field + a, after + a, b - a);
    *first = std::min(*first, at);
    *end = std::max(*end, at + (b - a));
  }
}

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

// Reads a menu file into |buf|: returns its whole records.
size_t ReadMenu(int fd, Buffer& buf, const std::string& name) {
  ssize_t got = ::read(fd, buf.data(), buf.size);
  if (got < 0) Fail(name);
  if (static_cast<size_t>(got) == buf.size) Stop(name + ": larger than a menu file can be");
  return static_cast<size_t>(got) / kMenuRecordSize;
}

// ------------------------------------------------------------ the plain floor

struct Rebuild {
  BoardFile filecfg;
  tambriel::RebuildInput input;
  const std::vector<AreaRecord>& work = input.work;
  tambriel::Placement placed;
  tambriel::RenumberContext context;
};

// The rebuild as the tool's compress makes it from |r.input|: the lines of
// the export's index placed in order; a refusal of the tool stops the
// floor.
void Place(Rebuild& r) {
  if (r.work.size() < static_cast<size_t>(tambriel::kBoardAreas)) {
    Stop("FILECFG.DAT has fewer than 200 records");
  }
  std::memcpy(r.input.area200.bytes.data(), r.filecfg.bytes.data() + 199 * kAreaRecordSize,
              kAreaRecordSize);
  r.placed = tambriel::PlaceAreas(r.input);
  if (r.placed.outcome != tambriel::Placing::kPlaced) Stop("the tool would refuse this board");
  if (!tambriel::EveryNamedAreaPlaced(r.placed, r.work)) Stop("the tool would refuse this board");
  r.context = tambriel::RenumberContextFor(r.placed, r.work);
}

// FILECFG.DAT read, its records taken as the work copy and its index as
// the lines, without the work files.
void MakeRebuild(int board, Rebuild& r) {
  r.filecfg = ReadFilecfg(board);
  const std::vector<uint8_t>& bytes = r.filecfg.bytes;
  const size_t whole = bytes.size() / kAreaRecordSize;
  std::vector<AreaRecord>& work = r.input.work;
  work.resize(whole);
  for (size_t i = 0; i < whole; ++i) {
    std::memcpy(work[i].bytes.data(), bytes.data() + i * kAreaRecordSize, kAreaRecordSize);
  }
  r.input.lines = IndexLines(IndexText(work));
  Place(r);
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
  std::vector<MenuName> names;
  {
    std::unique_ptr<char[]> listing(new char[kListingBytes]);
    names = ListMenus(menus, &folder_dev, listing.get());
  }
  Buffer buf = MenuBuffer();
  FileSystems fs;
  bool folder_changed = false;
  for (size_t k = 0; k < names.size(); ++k) {
    const MenuName& m = names[k];
    int fd = OpenAt(menus, m.name.c_str(), O_RDWR);
    size_t records = ReadMenu(fd, buf, m.name);
    size_t first, end;
    PlanMenu(buf.data(), records, static_cast<uint32_t>(k), m.name, r.context, log, report,
             &first, &end);
    bool kept = false;
    if (first < end) {
      WriteAt(fd, buf.data() + first, end - first, static_cast<off_t>(first), m.name.c_str());
      if (m.dev == 0) folder_changed = true;
      kept = fs.Keep(m.dev, fd);
    }
    if (!kept) CloseFd(fd, m.name.c_str());
  }
  fs.Flush(menus, folder_changed);
  WriteNewFile(board, kNewName, r.placed.rebuilt.data(), r.placed.rebuilt.size(), r.filecfg.mode,
               true);
  if (::renameat(board, kNewName, board, "FILECFG.DAT") != 0) Fail("FILECFG.DAT");
  Sync(board, "board folder");
  log.Finish();
  report.Finish(names);
  return 0;
}

// ------------------------------------------------------------ the guarded floor

// The tool's own names: a crash of the guarded floor leaves what the tool's
// next run puts back.
constexpr char kLockName[] = "TAMBRIEL.LCK";
constexpr char kJournalName[] = "TAMBRIEL.JNL";
constexpr char kUndoName[] = "TAMBRIEL.UND";
constexpr char kRebuiltName[] = "TAMBRIEL.NEW";
constexpr char kIndexName[] = "FILECFG.IDX";
constexpr char kWorkName[] = "FILECFG.TMP";
constexpr size_t kJournalChunk = 1 << 20;

bool SameFile(const struct stat& now, const struct stat& seen) {
  return now.st_dev == seen.st_dev && now.st_ino == seen.st_ino;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file |seen| was, not written since: its identity, its size, when its
// bytes changed and when anything of it changed.
bool Unchanged(const struct stat& now, const struct stat& seen) {
  return SameFile(now, seen) && now.st_size == seen.st_size &&
         SameTime(now.st_mtim, seen.st_mtim) && SameTime(now.st_ctim, seen.st_ctim);
}

[[noreturn]] void Replaced(const std::string& name) {
  Stop(name + ": another file has taken its place, or it was written, since it was read");
}

struct BoardLock {
  int fd = -1;
  struct stat file = {};
};

// As the tool takes it: made or opened without following a link and
// without waiting (a FIFO in its place must not hang the run), a regular
// file, an OFD lock, and still the file of that name once locked; then
// cut back and given the holder's line.
BoardLock TakeLock(int board) {
  BoardLock lock;
  lock.fd = OpenAt(board, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (::fstat(lock.fd, &lock.file) != 0) Fail(kLockName);
  if (!S_ISREG(lock.file.st_mode)) Stop(std::string(kLockName) + " is not a file");
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(lock.fd, F_OFD_SETLK, &whole) != 0) {
    if (errno == EAGAIN || errno == EACCES) Stop("another run holds the board's lock");
    Fail(kLockName);
  }
  struct stat named;
  if (::fstatat(board, kLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      !SameFile(named, lock.file)) {
    Stop(std::string(kLockName) + " was replaced while it was locked");
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::string line = std::to_string(::getpid()) + " " + host + "\r\n";
  if (::ftruncate(lock.fd, 0) != 0) Fail(kLockName);
  WriteAt(lock.fd, reinterpret_cast<const uint8_t*>(line.data()), line.size(), 0, kLockName);
  return lock;
}

// Removed while its name still gives the file locked.
void ReleaseLock(int board, const BoardLock& lock) {
  struct stat named;
  if (::fstatat(board, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, lock.file)) {
    if (::unlinkat(board, kLockName, 0) != 0) Fail(kLockName);
  }
  CloseFd(lock.fd, kLockName);
}

// A work file written whole in the start folder, read back through the
// descriptor that wrote it into |back| (room for |n| bytes and one more,
// to tell a longer file), and removed; returns the bytes read back.
size_t HandOn(const char* name, const void* bytes, size_t n, void* back) {
  int fd = OpenAt(AT_FDCWD, name, O_RDWR | O_CREAT | O_TRUNC, 0666);
  WriteAt(fd, static_cast<const uint8_t*>(bytes), n, 0, name);
  const ssize_t got = ::pread(fd, back, n + 1, 0);
  if (got < 0) Fail(name);
  CloseFd(fd, name);
  if (::unlinkat(AT_FDCWD, name, 0) != 0) Fail(name);
  return static_cast<size_t>(got);
}

// The export half's work files, and the rebuild made from what they give
// back: the index's lines, and the records, which must be FILECFG.DAT's.
void MakeRebuildFromWorkFiles(Rebuild& r) {
  const std::vector<uint8_t>& bytes = r.filecfg.bytes;
  const size_t whole = bytes.size() / kAreaRecordSize;
  std::vector<AreaRecord>& work = r.input.work;
  work.resize(whole + 1);
  const size_t got = HandOn(kWorkName, bytes.data(), whole * kAreaRecordSize, work.data());
  if (got != whole * kAreaRecordSize || std::memcmp(work.data(), bytes.data(), got) != 0) {
    Stop(std::string(kWorkName) + " does not hold FILECFG.DAT's records");
  }
  work.resize(whole);
  const std::string index = IndexText(work);
  std::string back(index.size() + 1, '\0');
  back.resize(HandOn(kIndexName, index.data(), index.size(), back.data()));
  r.input.lines = IndexLines(std::move(back));
  Place(r);
}

// What the guarded floor keeps of each menu file besides its change.
struct MenuState {
  int fd = -1;             // held open from its read, or -1: opened again
  struct stat seen = {};   // the file as it was read
};

// Reads |n| bytes at |offset| of |fd| into |to|: all of them, or it stops.
void ReadExactly(int fd, uint8_t* to, size_t n, off_t offset, const std::string& name) {
  const ssize_t got = ::pread(fd, to, n, offset);
  if (got < 0) Fail(name);
  if (static_cast<size_t>(got) != n) Replaced(name);
}

// The file |name| in |dir| is FILECFG.DAT as it was read: a regular file,
// the same one, its size and modification time as then (its change time
// moves with every rename), the same bytes.
bool IsFilecfgAsRead(int dir, const char* name, const struct stat& seen,
                     const std::vector<uint8_t>& bytes) {
  struct stat now;
  if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) Fail(name);
  if (!S_ISREG(now.st_mode) || !SameFile(now, seen) || now.st_size != seen.st_size ||
      !SameTime(now.st_mtim, seen.st_mtim)) {
    return false;
  }
  int fd = OpenAt(dir, name, O_RDONLY | O_NOFOLLOW);
  std::vector<uint8_t> back(bytes.size() + 1);
  const ssize_t got = ::read(fd, back.data(), back.size());
  if (got < 0) Fail(name);
  CloseFd(fd, name);
  return static_cast<size_t>(got) == bytes.size() &&
         std::memcmp(back.data(), bytes.data(), bytes.size()) == 0;
}

// Whether a flush of the whole file system that holds |path| keeps
// everything written there, as the tool tells it.
bool SyncsWhole(const std::string& path) {
  return tambriel::RealDisk().SyncsWholeFileSystem(tambriel::HostPath(path));
}

int Guarded(const char* board_path) {
  const int board = ::open(board_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board < 0) Fail(board_path);
  std::string menu_path;
  const std::string menu_folder = MenuFolder(board, &menu_path);
  const BoardLock lock = TakeLock(board);
  struct stat left;
  if (::fstatat(board, kJournalName, &left, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    Stop(std::string(kJournalName) + " is there: a run that stopped left it for the tool");
  }

  // The export half: the backup first, whole, durable, under its name
  // once it is complete; then the work files.
  Rebuild r;
  r.filecfg = ReadFilecfg(board);
  const size_t backup_bytes = r.filecfg.bytes.size() / kAreaRecordSize * kAreaRecordSize;
  WriteNewFile(board, kBackupTemp, r.filecfg.bytes.data(), backup_bytes, r.filecfg.mode, true);
  if (::renameat(board, kBackupTemp, board, kBackupName) != 0) Fail(kBackupName);
  MakeRebuildFromWorkFiles(r);

  // The change, as the tool makes it.
  tambriel::BoardChange c;
  c.maker = tambriel::ChangeMaker::kRebuild;
  tambriel::WholeFileChange& f = c.filecfg;
  f.name = "FILECFG.DAT";
  f.before = std::move(r.filecfg.bytes);
  f.after = std::move(r.placed.rebuilt);
  c.menu_path = menu_path;
  c.map = r.placed.map;

  // Every menu read and every change worked out before anything is
  // written.  The files with changes stay open while the open-file limit
  // leaves room, as the tool's do.
  const int menus = ::open(menu_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (menus < 0) Fail(menu_folder);
  struct stat board_st, menus_st;
  if (::fstat(board, &board_st) != 0) Fail("board folder");
  if (::fstat(menus, &menus_st) != 0) Fail("menu folder");
  static char listing[kListingBytes];
  dev_t folder_dev = menus_st.st_dev;
  const std::vector<MenuName> names = ListMenus(menus, &folder_dev, listing);
  size_t may_hold = tambriel::FilesToHoldOpen();
  c.menus.resize(names.size());
  c.menu_names.reserve(names.size());
  std::vector<MenuState> state(names.size());
  std::vector<uint8_t> before, after;
  tambriel::SpanList spans;
  tambriel::ReferenceOutcome ref;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k].name;
    if (names[k].dev != 0) Stop(name + ": a menu on another file system");
    c.menu_names.push_back(name);
    tambriel::MenuChange& m = c.menus[k];
    MenuState& s = state[k];
    m.name = name;
    s.fd = OpenAt(menus, name.c_str(), O_RDWR | O_NOFOLLOW);
    if (::fstat(s.fd, &s.seen) != 0) Fail(name);
    if (s.seen.st_size > tambriel::kMostMenuFileBytes) {
      Stop(name + ": larger than a menu file can be");
    }
    const size_t records = static_cast<size_t>(s.seen.st_size) / kMenuRecordSize;
    before.resize(records * kMenuRecordSize);
    const ssize_t got = ::read(s.fd, before.data(), before.size());
    if (got < 0) Fail(name);
    if (static_cast<size_t>(got) != before.size()) Replaced(name);
    spans.Clear();
    for (size_t i = 0; i < records; ++i) {
      tambriel::RenumberMenuRecord(before.data() + i * kMenuRecordSize, static_cast<int64_t>(i),
                                   r.context, ref, spans, m.reports);
    }
    if (!spans.empty()) m.spans = spans;
    if (!m.spans.empty() && may_hold > 0) {
      --may_hold;
    } else {
      CloseFd(s.fd, name.c_str());
      s.fd = -1;
    }
  }

  // Where the flushes of the commit reach: the board folder's file system
  // as the tool tells it; the menus' and the start folder's the same where
  // they are the same.
  const bool whole = SyncsWhole(board_path);
  const bool menus_whole = menus_st.st_dev == board_st.st_dev ? whole : SyncsWhole(menu_folder);
  bool any_written = false;
  for (const tambriel::MenuChange& m : c.menus) any_written = any_written || !m.spans.empty();
  struct stat start_st;
  if (::fstatat(AT_FDCWD, ".", &start_st, 0) != 0) Fail("start folder");
  // The log and the report need flushes of their own unless the menus'
  // flush covers the start folder's file system.
  const bool own_flush = !(any_written && menus_whole && start_st.st_dev == menus_st.st_dev);

  ErrorLog log(tambriel::ContactLineSetting(tambriel::Environment::FromProcess()), true);
  Report report(true);
  report.Begin(r.placed.map, r.work);

  // The proof, before anything is written.
  f.before_digest = tambriel::DigestOf(f.before.data(), f.before.size());
  f.after_digest = tambriel::DigestOf(f.after.data(), f.after.size());
  const tambriel::SelfCheck check(f.before, f.after);
  for (size_t k = 0; k < c.menus.size(); ++k) {
    tambriel::MenuChange& m = c.menus[k];
    MenuState& s = state[k];
    const char* name = m.name.c_str();
    const bool changes = !m.spans.empty();
    const int fd =
        s.fd >= 0 ? s.fd : OpenAt(menus, name, (changes ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
    struct stat now;
    if (::fstat(fd, &now) != 0) Fail(m.name);
    if (!Unchanged(now, s.seen)) Replaced(m.name);
    if (changes) {
      if (::fstatat(menus, name, &now, AT_SYMLINK_NOFOLLOW) != 0) Fail(m.name);
      if (!S_ISREG(now.st_mode) || !Unchanged(now, s.seen)) Replaced(m.name);
    }
    before.resize(static_cast<size_t>(s.seen.st_size));
    ReadExactly(fd, before.data(), before.size(), 0, m.name);
    const size_t records = before.size() / kMenuRecordSize;
    after = before;
    for (const tambriel::SpanView& span : m.spans) {
      if (span.FileEnd() > static_cast<int64_t>(records * kMenuRecordSize) ||
          std::memcmp(before.data() + span.FileOffset(), span.before, span.size) != 0) {
        Replaced(m.name);
      }
      std::memcpy(after.data() + span.FileOffset(), span.after, span.size);
    }
    if (changes) {
      m.after = tambriel::DigestOf(after.data(), after.size());
    } else {
      m.before = tambriel::DigestOf(before.data(), before.size());
      m.after = m.before;
    }
    const tambriel::Status checked = check.Menu(m, before.data(), after.data(), records);
    if (!checked.ok()) Stop("the self-check refuses the change: " + checked.detail());
    for (const tambriel::SpanView& span : m.spans) {
      const size_t at = static_cast<size_t>(span.record) * kMenuRecordSize;
      report.Rewritten(m.name, span.record, tambriel::EntryDataText(before.data() + at),
                       tambriel::EntryDataText(after.data() + at));
    }
    if (changes) {
      // A hole in the write range would need room on the disk at the
      // write: a full disk must show before the journal does.
      const off_t first = static_cast<off_t>(m.spans.front().FileOffset());
      const off_t end = static_cast<off_t>(m.spans.back().FileEnd());
      const off_t hole = ::lseek(fd, first, SEEK_HOLE);
      if (hole < 0) Fail(m.name);
      if (hole < end) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, first, end - first) != 0) {
          if (errno != EOPNOTSUPP) Fail(m.name);
          WriteAt(fd, before.data() + first, static_cast<size_t>(end - first), first, name);
        }
        // Room given is a write: what the file is now is what its write
        // proves again, once its bytes are seen unchanged.
        if (::fstat(fd, &now) != 0) Fail(m.name);
        if (!SameFile(now, s.seen)) Replaced(m.name);
        const size_t n = static_cast<size_t>(end - first);
        ReadExactly(fd, after.data(), n, first, m.name);
        if (std::memcmp(after.data(), before.data() + first, n) != 0) Replaced(m.name);
        s.seen = now;
      }
    }
    if (s.fd < 0 || !changes) {
      CloseFd(fd, name);
      s.fd = -1;
    }
  }
  // The log and the report of the change, complete before the stage.
  for (const tambriel::MenuChange& m : c.menus) {
    m.reports.ForEach(
        [&](const tambriel::ReportView& v) { log.Add(m.name, v.record, v.type, v.text); });
  }
  for (const tambriel::MenuChange& m : c.menus) {
    m.reports.ForEach(
        [&](const tambriel::ReportView& v) {
          report.ReportedLine(m.name, v.record, v.text, v.reason, v.area);
        });
  }
  log.Complete(own_flush);
  report.Complete({}, own_flush);

  // The stage: the new FILECFG.DAT and the journal, durable with the board
  // folder, before the first change in place.
  const int rebuilt = OpenAt(board, kRebuiltName, O_WRONLY | O_CREAT | O_EXCL, r.filecfg.mode);
  WriteAt(rebuilt, f.after.data(), f.after.size(), 0, kRebuiltName);
  struct stat rebuilt_st;
  if (::fstat(rebuilt, &rebuilt_st) != 0) Fail(kRebuiltName);
  if (!whole) Sync(rebuilt, kRebuiltName);
  const int journal = OpenAt(board, kJournalName, O_RDWR | O_CREAT | O_EXCL, 0666);
  static uint8_t chunk[kJournalChunk];
  size_t used = 0;
  off_t journal_at = 0;
  auto put = [&](const uint8_t* p, size_t n) {
    WriteAt(journal, p, n, journal_at, kJournalName);
    journal_at += static_cast<off_t>(n);
  };
  const tambriel::ChangeSink sink = [&](const uint8_t* p, size_t n) {
    if (used + n > kJournalChunk) {
      put(chunk, used);
      used = 0;
    }
    if (n > kJournalChunk) {
      put(p, n);
    } else {
      std::memcpy(chunk + used, p, n);
      used += n;
    }
    return tambriel::Status::Ok();
  };
  int64_t first_part = 0;
  if (!tambriel::EncodeChange(c, sink, &first_part).ok()) Stop("the change did not encode");
  put(chunk, used);
  if (whole) {
    // Through the new file, opened before either was written, so that the
    // flush reports the write-back failures of both.
    if (::syncfs(rebuilt) != 0) Fail("syncfs");
  } else {
    Sync(journal, kJournalName);
    Sync(board, "board folder");
  }

  // The commit.  FILECFG.DAT first, in one step, and the file exchanged out
  // must be the one read: a save by another program just before is
  // exchanged back, and nothing has changed.
  bool old_kept = false;
  if (::renameat2(board, kRebuiltName, board, "FILECFG.DAT", RENAME_EXCHANGE) == 0) {
    old_kept = true;
    if (!IsFilecfgAsRead(board, kRebuiltName, r.filecfg.seen, f.before)) {
      if (::renameat2(board, kRebuiltName, board, "FILECFG.DAT", RENAME_EXCHANGE) != 0) {
        Fail("FILECFG.DAT");
      }
      if (::unlinkat(board, kRebuiltName, 0) != 0 || ::unlinkat(board, kJournalName, 0) != 0) {
        Fail("board folder");
      }
      Sync(board, "board folder");
      Stop("FILECFG.DAT was saved by another program while the floor ran: that save is kept");
    }
  } else if (errno == EINVAL || errno == ENOSYS) {
    // Where the file system cannot exchange: the old file proved just
    // before the new one is renamed over it.
    if (!IsFilecfgAsRead(board, "FILECFG.DAT", r.filecfg.seen, f.before)) {
      Stop("FILECFG.DAT was saved by another program while the floor ran");
    }
    if (::renameat(board, kRebuiltName, board, "FILECFG.DAT") != 0) Fail("FILECFG.DAT");
  } else {
    Fail("FILECFG.DAT");
  }

  // Each menu with changes, proved at its write to be the file read and
  // unchanged, written from its first change to its last in one write.
  int flush_through = -1;
  for (size_t k = 0; k < c.menus.size(); ++k) {
    const tambriel::MenuChange& m = c.menus[k];
    if (m.spans.empty()) continue;
    const char* name = m.name.c_str();
    const int fd = state[k].fd >= 0 ? state[k].fd : OpenAt(menus, name, O_RDWR | O_NOFOLLOW);
    struct stat open_st, named_st;
    if (::fstat(fd, &open_st) != 0) Fail(m.name);
    if (::fstatat(menus, name, &named_st, AT_SYMLINK_NOFOLLOW) != 0) Fail(m.name);
    if (!S_ISREG(named_st.st_mode) || !Unchanged(open_st, state[k].seen) ||
        !Unchanged(named_st, state[k].seen)) {
      Replaced(m.name + " (the journal " + kJournalName + " stays)");
    }
    const off_t first = static_cast<off_t>(m.spans.front().FileOffset());
    const size_t n = static_cast<size_t>(m.spans.back().FileEnd() - first);
    before.resize(n);
    ReadExactly(fd, before.data(), n, first, m.name);
    for (const tambriel::SpanView& span : m.spans) {
      uint8_t* here = before.data() + (span.FileOffset() - first);
      if (std::memcmp(here, span.before, span.size) != 0) {
        Replaced(m.name + " (the journal " + kJournalName + " stays)");
      }
      std::memcpy(here, span.after, span.size);
    }
    WriteAt(fd, before.data(), n, first, name);
    if (!menus_whole) {
      Sync(fd, name);
      CloseFd(fd, name);
    } else if (flush_through < 0) {
      flush_through = fd;  // opened before its write: the flush reports its failures
    } else {
      CloseFd(fd, name);
    }
  }
  if (flush_through >= 0) {
    if (::syncfs(flush_through) != 0) Fail("syncfs");
    CloseFd(flush_through, "menu file");
  }

  // The last look: FILECFG.DAT is still the new file, the menus without
  // changes are as they were, and the menu folder holds the menus planned
  // on.
  struct stat now;
  const std::string filecfg_path = std::string(board_path) + "/FILECFG.DAT";
  if (::fstatat(AT_FDCWD, filecfg_path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    Fail("FILECFG.DAT");
  }
  if (!SameFile(now, rebuilt_st)) {
    Stop("FILECFG.DAT was saved by another program during the commit");
  }
  for (size_t k = 0; k < c.menus.size(); ++k) {
    if (!c.menus[k].spans.empty()) continue;
    const std::string& name = c.menus[k].name;
    if (::fstatat(menus, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) Fail(name);
    if (!Unchanged(now, state[k].seen)) Replaced(name);
  }
  const int again = ::open(menu_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (again < 0) Fail(menu_folder);
  if (::fstat(again, &now) != 0) Fail(menu_folder);
  if (!SameFile(now, menus_st)) Stop("the menu folder was replaced while the floor ran");
  dev_t again_dev = 0;
  const std::vector<MenuName> listed = ListMenus(again, &again_dev, listing);
  CloseFd(again, "menu folder");
  bool same_names = listed.size() == names.size();
  for (size_t k = 0; same_names && k < listed.size(); ++k) {
    same_names = listed[k].name == names[k].name;
  }
  if (!same_names) Stop("a menu file was made or removed while the floor ran");

  // FILECFG.DAT's exchange must be on the disk before the journal goes:
  // the menus' flush took it there when the board folder is on their file
  // system.
  if (!(flush_through >= 0 && board_st.st_dev == menus_st.st_dev)) Sync(board, "board folder");
  if (old_kept && ::unlinkat(board, kRebuiltName, 0) != 0) Fail(kRebuiltName);
  // The step that makes the change stand; the undo record is the journal's
  // first part.
  if (::renameat(board, kJournalName, board, kUndoName) != 0) Fail(kUndoName);
  if (::ftruncate(journal, first_part) != 0) Fail(kUndoName);
  CloseFd(journal, kUndoName);
  CloseFd(rebuilt, kRebuiltName);
  Sync(board, "board folder");
  log.PutInPlace();
  report.PutInPlace();
  ReleaseLock(board, lock);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool guarded = argc == 3 && std::strcmp(argv[1], "--guarded") == 0;
  if (argc != 2 && !guarded) {
    std::fprintf(stderr, "usage: floor [--guarded] BOARD\n");
    return 2;
  }
  if (guarded) return Guarded(argv[2]);
  const int board = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board < 0) Fail(argv[1]);
  const std::string menu_folder = MenuFolder(board);
  Rebuild r;
  MakeRebuild(board, r);
  ErrorLog log(tambriel::ContactLineSetting(tambriel::Environment::FromProcess()), false);
  Report report(false);
  report.Begin(r.placed.map, r.work);
  const int menus = ::open(menu_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (menus < 0) Fail(menu_folder);
  return Floor(board, menus, r, log, report);
}
