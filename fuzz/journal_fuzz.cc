// The journal reader on any bytes: it never reads past them, and what it
// accepts is exactly what the writer would have written for that journal.
// What it accepts names FILECFG.DAT and each menu by one plain name of its
// folder, each menu once; keeps FILECFG.DAT's bytes within the largest
// board file; and holds only spans of at least one byte that lie within a
// record a menu can have, with as many bytes after as before, each after
// the one before it in its file.  So for any bytes framed as a journal,
// past its checksum; and a journal laid out field by field from the input
// is taken exactly when every field is one it may take.  Any journal a
// commit can write reads back as itself and fits the size the recovery
// reads; no longer, shorter or singly damaged copy of one reads at
// all.  And the spans of a journal, written into its menu files forward and
// back, change just their own bytes, leave each file as it was, pass over
// spans that hold the side already, and stop at a file that holds neither
// side without writing it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "board/journal.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "fuzz_input.h"
#include "journal_frame.h"
#include "memory_disk.h"
#include "menus/menu_spans.h"

using namespace tambriel;
using namespace fuzz_journal_frame;

namespace {

constexpr char kMenuFolder[] = "/BBS/MENUS";
// Menu files larger than this are not laid out to write the spans into.
constexpr int64_t kLargestMenu = int64_t{1} << 20;

// A journal as its body lays it out, every field as the input gives it,
// whether the reader may take it or not.
struct RawSpan {
  uint64_t record = 0;
  uint8_t offset = 0;
  uint8_t length = 0;
  std::string before, after;  // |length| bytes each
};
struct RawMenu {
  std::string name;
  std::vector<RawSpan> spans;
};
struct RawJournal {
  std::string filecfg_name, original, rebuilt, menu_path;
  std::vector<std::pair<uint64_t, uint64_t>> map;  // old area, new area
  std::vector<RawMenu> menus;
};

void PutU64(std::vector<uint8_t>* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBlock(std::vector<uint8_t>* out, const std::string& s) {
  PutU64(out, s.size());
  out->insert(out->end(), s.begin(), s.end());
}

std::vector<uint8_t> Body(const RawJournal& j) {
  std::vector<uint8_t> out;
  PutBlock(&out, j.filecfg_name);
  PutBlock(&out, j.original);
  PutBlock(&out, j.rebuilt);
  PutBlock(&out, j.menu_path);
  PutU64(&out, j.map.size());
  for (const auto& [old_area, new_area] : j.map) {
    PutU64(&out, old_area);
    PutU64(&out, new_area);
  }
  PutU64(&out, j.menus.size());
  for (const RawMenu& menu : j.menus) {
    PutBlock(&out, menu.name);
    PutU64(&out, menu.spans.size());
    for (const RawSpan& span : menu.spans) {
      PutU64(&out, span.record);
      out.push_back(span.offset);
      out.push_back(span.length);
      out.insert(out.end(), span.before.begin(), span.before.end());
      out.insert(out.end(), span.after.begin(), span.after.end());
    }
  }
  return out;
}

RawJournal RawOf(const Journal& j) {
  RawJournal raw{j.filecfg_name, std::string(j.original.begin(), j.original.end()),
                 std::string(j.rebuilt.begin(), j.rebuilt.end()), j.menu_path, {}, {}};
  for (const RenumberEntry& e : j.map) {
    raw.map.push_back({static_cast<uint64_t>(e.old_area), static_cast<uint64_t>(e.new_area)});
  }
  for (const JournalMenu& menu : j.menus) {
    RawMenu m{menu.name, {}};
    for (const MenuSpan& span : menu.spans) {
      m.spans.push_back({static_cast<uint64_t>(span.record), span.offset,
                         static_cast<uint8_t>(span.before.size()),
                         std::string(span.before.begin(), span.before.end()),
                         std::string(span.after.begin(), span.after.end())});
    }
    raw.menus.push_back(std::move(m));
  }
  return raw;
}

bool Plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void CheckShape(const Journal& j) {
  FUZZ_CHECK(Plain(j.filecfg_name));
  FUZZ_CHECK(j.original.size() <= static_cast<size_t>(kMostBoardFileBytes));
  FUZZ_CHECK(j.rebuilt.size() <= static_cast<size_t>(kMostBoardFileBytes));
  std::set<std::string> names;
  for (const JournalMenu& menu : j.menus) {
    FUZZ_CHECK(Plain(menu.name));
    FUZZ_CHECK(names.insert(menu.name).second);
    for (size_t i = 0; i < menu.spans.size(); ++i) {
      const MenuSpan& span = menu.spans[i];
      FUZZ_CHECK(span.record >= 0 && span.record < kMostMenuRecords);
      FUZZ_CHECK(!span.before.empty());
      FUZZ_CHECK(span.offset + span.before.size() <= kMenuRecordSize);
      FUZZ_CHECK(span.before.size() == span.after.size());
      if (i > 0) FUZZ_CHECK(span.FileOffset() >= menu.spans[i - 1].FileEnd());
    }
  }
}

std::vector<MenuFileSpans> FilesOf(const Journal& j) {
  std::vector<MenuFileSpans> files;
  for (const JournalMenu& menu : j.menus) {
    files.push_back({HostPath(kMenuFolder).Join(menu.name), menu.spans});
  }
  return files;
}

void CheckStates(Dos& dos, const std::vector<MenuFileSpans>& files, SpanState want) {
  for (const MenuFileSpans& file : files) {
    const Result<std::vector<SpanState>> states = ReadSpanStates(dos, file);
    FUZZ_CHECK(states.ok());
    FUZZ_CHECK(states->size() == file.spans.size());
    for (size_t i = 0; i < file.spans.size(); ++i) {
      // A span whose sides are alike holds both.
      if (file.spans[i].before != file.spans[i].after) FUZZ_CHECK((*states)[i] == want);
    }
  }
}

// Writes the journal's spans into menu files made for them: forward, which
// gives each file its after-bytes, again, which changes nothing, and back,
// which gives the file as it was.  Then once more forward into a board
// where one span holds neither side: that file is not written.
void CheckSpans(const Journal& j, uint8_t seed) {
  const std::vector<MenuFileSpans> files = FilesOf(j);
  std::map<std::string, std::string> before, after;
  for (const MenuFileSpans& file : files) {
    if (file.spans.empty()) continue;
    if (file.spans.back().FileEnd() > kLargestMenu) return;
    // Behind the last span, the rest of its record and one more.
    std::string& bytes = before[file.path.str()];
    bytes.resize(static_cast<size_t>((file.spans.back().record + 2) * int64_t{kMenuRecordSize}));
    uint8_t fill = seed;
    for (char& c : bytes) c = static_cast<char>(fill++ * 7 + 1);
    for (const MenuSpan& span : file.spans) {
      std::copy(span.before.begin(), span.before.end(), bytes.begin() + span.FileOffset());
    }
    std::string& done = after[file.path.str()] = bytes;
    for (const MenuSpan& span : file.spans) {
      std::copy(span.after.begin(), span.after.end(), done.begin() + span.FileOffset());
    }
  }
  MemoryDisk disk;
  disk.AddFolder(kMenuFolder);
  for (const auto& [path, bytes] : before) disk.AddFile(path, bytes);
  Dos dos(disk, DriveMap{}, HostPath::Root());
  auto holds = [&](const std::map<std::string, std::string>& want) {
    for (const auto& [path, bytes] : want) {
      if (*disk.File(path) != bytes) return false;
    }
    return true;
  };

  CheckStates(dos, files, SpanState::kBefore);
  FUZZ_CHECK(ApplySpans(dos, files, SpanSide::kAfter).ok());
  FUZZ_CHECK(holds(after));
  CheckStates(dos, files, SpanState::kAfter);
  const int writes = disk.writes();
  FUZZ_CHECK(ApplySpans(dos, files, SpanSide::kAfter).ok());
  FUZZ_CHECK(holds(after));
  // Every span holds its after-bytes already: nothing is written (a span
  // whose sides are alike may be written over with the same bytes).
  bool alike = false;
  for (const MenuFileSpans& file : files) {
    for (const MenuSpan& span : file.spans) alike = alike || span.before == span.after;
  }
  if (!alike) FUZZ_CHECK(disk.writes() == writes);
  FUZZ_CHECK(ApplySpans(dos, files, SpanSide::kBefore).ok());
  FUZZ_CHECK(holds(before));
  FUZZ_CHECK(disk.open_descriptors() == 0);

  // A span whose first byte is neither side's: its file stays as it is.
  for (const MenuFileSpans& file : files) {
    for (const MenuSpan& span : file.spans) {
      std::string changed = before[file.path.str()];
      uint8_t b = 0;
      while (b == span.before[0] || b == span.after[0]) ++b;
      changed[static_cast<size_t>(span.FileOffset())] = static_cast<char>(b);
      disk.AddFile(file.path.str(), changed);
      const Status s = ApplySpans(dos, files, SpanSide::kAfter);
      FUZZ_CHECK(s.kind() == StatusKind::kChanged);
      FUZZ_CHECK(s.host_path() == file.path);
      FUZZ_CHECK(*disk.File(file.path.str()) == changed);
      FUZZ_CHECK(disk.open_descriptors() == 0);
      return;
    }
  }
}

void CheckRead(const std::vector<uint8_t>& bytes, uint8_t seed) {
  Journal read;
  if (!DecodeJournal(bytes, &read)) return;
  FUZZ_CHECK(EncodeJournal(read) == bytes);
  CheckShape(read);
  CheckSpans(read, seed);
}

// Whether the reader may take the journal: plain names, each menu once,
// and spans of a menu's records in file order.  The input never makes a
// name or FILECFG.DAT as large as the reader's limits.
bool Acceptable(const RawJournal& j) {
  if (!Plain(j.filecfg_name)) return false;
  // An area of a board file, moved to a place among the first 200.
  if (j.map.size() > static_cast<size_t>(kBoardAreas)) return false;
  for (const auto& [old_area, new_area] : j.map) {
    if (old_area < 1 || old_area > static_cast<uint64_t>(kMostAreaRecords)) return false;
    if (new_area < 1 || new_area > static_cast<uint64_t>(kBoardAreas)) return false;
  }
  std::set<std::string> names;
  for (const RawMenu& menu : j.menus) {
    if (!Plain(menu.name) || !names.insert(menu.name).second) return false;
    uint64_t end = 0;
    for (const RawSpan& span : menu.spans) {
      if (span.record >= static_cast<uint64_t>(kMostMenuRecords)) return false;
      if (span.length == 0 || span.offset + span.length > kMenuRecordSize) return false;
      const uint64_t at = span.record * kMenuRecordSize + span.offset;
      if (at < end) return false;
      end = at + span.length;
    }
  }
  return true;
}

// Any field, now and then one the reader must refuse.
RawJournal RawFrom(FuzzInput& in) {
  auto name = [&](const char* usual) {
    return in.Byte() % 4 == 0 ? in.Piece(6) : std::string(usual) + std::to_string(in.Byte() % 3);
  };
  RawJournal j;
  j.filecfg_name = name("FILECFG.DA");
  j.original = in.Piece(300);
  j.rebuilt = in.Piece(300);
  j.menu_path = in.Piece(20);
  const size_t entries = in.Byte() % 4;
  for (size_t k = 0; k < entries; ++k) {
    // Mostly areas a board has, now and then none or one beyond it.
    const uint8_t how = in.Byte();
    const uint64_t old_area = how == 0xFF ? 0 : how == 0xFE ? kMostAreaRecords + 1 : 1 + how % 200;
    const uint8_t to = in.Byte();
    const uint64_t new_area = to == 0xFF ? 0 : to == 0xFE ? kBoardAreas + 1 : 1 + to % 200;
    j.map.push_back({old_area, new_area});
  }
  const size_t menus = in.Byte() % 4;
  uint64_t record = 0;
  for (size_t m = 0; m < menus; ++m) {
    RawMenu menu{name("MENU.MN"), {}};
    const size_t spans = in.Byte() % 5;
    for (size_t r = 0; r < spans; ++r) {
      RawSpan span;
      const uint8_t how = in.Byte();
      if (how == 0xFF) {
        record = UINT64_MAX - in.Byte();
      } else if (how & 0x80) {
        record = static_cast<uint64_t>(kMostMenuRecords) - 4 + (how & 7);
      } else {
        record += how & 3;
      }
      span.record = record;
      span.offset = in.Byte();
      span.length = static_cast<uint8_t>(in.Byte() % (kMenuRecordSize + 3));
      span.before = in.Take(span.length);
      span.before.resize(span.length, 'b');
      span.after = in.Take(span.length);
      span.after.resize(span.length, 'a');
      menu.spans.push_back(std::move(span));
    }
    j.menus.push_back(std::move(menu));
  }
  return j;
}

std::string PlainName(FuzzInput& in, size_t most, const std::string& otherwise) {
  std::string name = in.Piece(most);
  std::erase(name, '/');
  std::erase(name, '\0');
  return name.empty() || name == "." || name == ".." ? otherwise : name;
}

// A journal as a commit writes one: FILECFG.DAT rebuilt to at most 200
// areas, and each menu's spans in record order, one to a record.
Journal JournalFrom(FuzzInput& in) {
  Journal j;
  j.filecfg_name = PlainName(in, 12, "FILECFG.DAT");
  const std::string original = in.Piece(1000);
  j.original.assign(original.begin(), original.end());
  const std::string rebuilt = in.Piece(1000);
  j.rebuilt.assign(rebuilt.begin(), rebuilt.end());
  j.menu_path = in.Piece(66);
  const size_t entries = in.Byte() % 8;
  for (size_t k = 0; k < entries; ++k) {
    j.map.push_back({1 + in.Byte() % 200, 1 + static_cast<int>(k)});
  }
  const size_t files = in.Byte() % 4;
  for (size_t f = 0; f < files; ++f) {
    JournalMenu menu;
    // Each its own name: the number makes it so.
    menu.name = PlainName(in, 12, "MENU") + "." + std::to_string(f);
    const size_t spans = in.Byte() % 5;
    // Now and then at the last records a menu can have.
    const uint8_t start = in.Byte();
    int64_t record = start < 16 ? kMostMenuRecords - 32 + start : start;
    for (size_t r = 0; r < spans && record < kMostMenuRecords; ++r) {
      MenuSpan span;
      span.record = record;
      span.offset = static_cast<uint8_t>(in.Byte() % kMenuRecordSize);
      std::string before = in.Piece(kMenuRecordSize - span.offset);
      if (before.empty()) before = "x";
      std::string after = in.Take(before.size());
      after.resize(before.size(), 'y');
      span.before.assign(before.begin(), before.end());
      span.after.assign(after.begin(), after.end());
      menu.spans.push_back(std::move(span));
      record += 1 + in.Byte() % 8;
    }
    j.menus.push_back(std::move(menu));
  }
  return j;
}

// The largest journal a commit writes fits what the recovery reads: the
// largest board file, rebuilt to 200 areas, host file names as long as
// the host has them, the longest MenuPath, and whole records as spans.
bool LargestFits() {
  constexpr size_t kLongestHostName = 255;
  Journal j;
  j.filecfg_name = std::string(kLongestHostName, 'F');
  j.original.assign(static_cast<size_t>(kMostBoardFileBytes), 1);
  j.rebuilt.assign(kBoardAreas * kAreaRecordSize, 2);
  j.menu_path = std::string(kMenuPathCapacity, 'P');
  for (int f = 0; f < 2; ++f) {
    JournalMenu menu{std::string(kLongestHostName - 1, 'M') + std::to_string(f), {}};
    for (int64_t r = 0; r < 3; ++r) {
      menu.spans.push_back({r, 0, std::vector<uint8_t>(kMenuRecordSize, 3),
                            std::vector<uint8_t>(kMenuRecordSize, 4)});
    }
    j.menus.push_back(std::move(menu));
  }
  const std::vector<uint8_t> bytes = EncodeJournal(j);
  Journal back;
  return DecodeJournal(bytes, &back) && back == j &&
         static_cast<int64_t>(bytes.size()) <= MostJournalBytes(2, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool largest_fits = LargestFits();
  FUZZ_CHECK(largest_fits);

  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t seed = size == 0 ? 0 : data[size - 1];
  CheckRead(bytes, seed);
  CheckRead(Reframed(bytes), seed);

  // Taken exactly when every field is one the reader may take.
  FuzzInput fields(data, size);
  const RawJournal raw = RawFrom(fields);
  const std::vector<uint8_t> framed = Framed(Body(raw));
  Journal taken;
  FUZZ_CHECK(DecodeJournal(framed, &taken) == Acceptable(raw));
  if (Acceptable(raw)) {
    FUZZ_CHECK(Body(RawOf(taken)) == Body(raw));
    CheckShape(taken);
    CheckSpans(taken, seed);
  }

  FuzzInput in(data, size);
  const Journal made = JournalFrom(in);
  const std::vector<uint8_t> encoded = EncodeJournal(made);
  FUZZ_CHECK(Reframed(encoded) == encoded);
  FUZZ_CHECK(Framed(Body(RawOf(made))) == encoded);
  int64_t spans = 0;
  for (const JournalMenu& menu : made.menus) spans += static_cast<int64_t>(menu.spans.size());
  FUZZ_CHECK(static_cast<int64_t>(encoded.size()) <=
             MostJournalBytes(static_cast<int64_t>(made.menus.size()), spans));
  Journal back;
  FUZZ_CHECK(DecodeJournal(encoded, &back));
  FUZZ_CHECK(back == made);
  CheckShape(back);
  CheckSpans(back, seed);

  // Cut short, lengthened, or one byte changed, it does not read.
  const std::string rest = in.Rest();
  uint64_t where = 0;
  for (size_t i = 0; i < std::min<size_t>(rest.size(), 8); ++i) {
    where = where << 8 | static_cast<uint8_t>(rest[i]);
  }
  const size_t at = static_cast<size_t>(where % encoded.size());
  const std::vector<uint8_t> cut(encoded.begin(), encoded.begin() + static_cast<long>(at));
  FUZZ_CHECK(!DecodeJournal(cut, &back));
  std::vector<uint8_t> longer = encoded;
  longer.insert(longer.end(), rest.begin(), rest.end());
  if (rest.empty()) longer.push_back(0);
  FUZZ_CHECK(!DecodeJournal(longer, &back));
  std::vector<uint8_t> damaged = encoded;
  damaged[at] ^= static_cast<uint8_t>(rest.empty() ? 1 : rest.back() | 1);
  FUZZ_CHECK(!DecodeJournal(damaged, &back));
  return 0;
}
