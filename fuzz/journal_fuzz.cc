// The change codec on any bytes: the reader never reads past them, and
// what DecodeJournal accepts is exactly what EncodeChange writes for that
// change, while DecodeUndoRecord of its first part, alone or with the
// second after it, gives the same change but for the spans' after-bytes.
// What it accepts names FILECFG.DAT and each menu file by one plain name,
// each listed name a *.mnu once, letter case aside, each menu one of them
// once; keeps FILECFG.DAT's bytes within the largest board file and the
// map within the board's areas, FILECFG.DAT's bytes before the change the
// ones its digest names, and a digest of what each file holds after it;
// and holds only spans of at least one byte
// that lie within a record a menu can have, each after the one before it
// in its file, and reports in record order.  So for any bytes framed as an
// encoding, past its checksums; and an encoding laid out field by field
// from the input is taken exactly when every field is one it may take.
// Any change a commit can make encodes to what reads back as itself and
// fits the size the recovery reads; no longer, shorter or singly damaged
// copy of it reads at all, as a journal or as an undo record.  The fields
// that open an encoding read alone exactly as the whole reads them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "areadata/sha256.h"
#include "board/board_change.h"
#include "board/change_codec.h"
#include "board/commit.h"
#include "dos/names.h"
#include "fuzz_input.h"
#include "journal_frame.h"
#include "menus/menu_change.h"

using namespace tambriel;
using namespace fuzz_journal_frame;

namespace {

// ---------------------------------------------------------------- checks

bool Plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// *.mnu, letter case aside.  The wildcard match (dos/names.h) takes a "*"
// that begins a name as matching the pattern's "*" itself, and then wants
// ".mnu" right after it: such a name is a menu's only as "*.mnu" alone, as
// the listing of a menu folder gives them.
bool MenuName(const std::string& name) {
  if (name.size() < 4 || UpperAscii(name.substr(name.size() - 4)) != ".MNU") return false;
  return name[0] != '*' || UpperAscii(name) == "*.MNU";
}

// The spans of |spans| with their before-bytes alone, as an undo record
// holds them.
SpanList BeforeOnly(const SpanList& spans) {
  SpanList out(SpanList::Sides::kBeforeOnly);
  for (const SpanView& s : spans) out.Add(s.record, s.offset, s.before, nullptr, s.size);
  return out;
}

// The first part of |c|'s encoding: of a change of before-bytes alone,
// all of it that reads.
std::vector<uint8_t> FirstPartOf(const BoardChange& c) {
  int64_t first_part = 0;
  std::vector<uint8_t> bytes = EncodeChange(c, &first_part);
  FUZZ_CHECK(first_part > 0 && static_cast<size_t>(first_part) < bytes.size());
  bytes.resize(static_cast<size_t>(first_part));
  return bytes;
}

// What the encoding keeps of two changes is the same; |undo|: |b|'s spans
// are |a|'s before-bytes alone.
bool SameEncoded(const BoardChange& a, const BoardChange& b, bool undo) {
  if (a.maker != b.maker || a.filecfg.name != b.filecfg.name ||
      a.filecfg.before != b.filecfg.before || a.filecfg.before_digest != b.filecfg.before_digest ||
      a.filecfg.after_digest != b.filecfg.after_digest || a.menu_path != b.menu_path ||
      a.map != b.map || a.menu_names != b.menu_names || a.menus.size() != b.menus.size()) {
    return false;
  }
  for (size_t i = 0; i < a.menus.size(); ++i) {
    const MenuChange& x = a.menus[i];
    const MenuChange& y = b.menus[i];
    if (x.name != y.name || x.before != y.before || x.after != y.after) return false;
    if (!(undo ? BeforeOnly(x.spans) == y.spans : x.spans == y.spans)) return false;
    if (x.reports.Records() != y.reports.Records()) return false;
  }
  if (a.nodes.size() != b.nodes.size()) return false;
  for (size_t k = 0; k < a.nodes.size(); ++k) {
    if (a.nodes[k].folder != b.nodes[k].folder || a.nodes[k].name != b.nodes[k].name) return false;
  }
  return true;
}

// What the reader may give back: the shape its callers rely on.
void CheckShape(const BoardChange& c, SpanList::Sides sides) {
  FUZZ_CHECK(c.maker == ChangeMaker::kRebuild || c.maker == ChangeMaker::kUndo);
  FUZZ_CHECK(Plain(c.filecfg.name) && IsPlainName(c.filecfg.name));
  FUZZ_CHECK(c.filecfg.before.size() <= static_cast<size_t>(kMostBoardFileBytes));
  FUZZ_CHECK(c.filecfg.after.empty());
  FUZZ_CHECK(c.filecfg.target.empty());
  const int64_t most = std::max(kMostBoardFileBytes, kMostMenuFileBytes);
  for (const FileDigest* d : {&c.filecfg.before_digest, &c.filecfg.after_digest}) {
    FUZZ_CHECK(d->taken() && d->size <= most);
  }
  FUZZ_CHECK(DigestOf(c.filecfg.before.data(), c.filecfg.before.size()) ==
             c.filecfg.before_digest);
  FUZZ_CHECK(c.map.size() <= static_cast<size_t>(kBoardAreas));
  for (size_t k = 0; k < c.nodes.size(); ++k) {
    FUZZ_CHECK(!c.nodes[k].folder.empty() && Plain(c.nodes[k].name));
    FUZZ_CHECK(c.nodes[k].target.empty());
    for (size_t e = 0; e < k; ++e) FUZZ_CHECK(!SameMenuPath(c.nodes[e].folder, c.nodes[k].folder));
  }
  for (const RenumberEntry& e : c.map) {
    FUZZ_CHECK(e.old_area >= 1 && e.old_area <= kMostAreaRecords);
    FUZZ_CHECK(e.new_area >= 1 && e.new_area <= kMostAreaRecords);
  }
  std::set<std::string> listed;
  for (const std::string& name : c.menu_names) {
    FUZZ_CHECK(Plain(name) && IsPlainName(name) && MenuName(name));
    FUZZ_CHECK(listed.insert(UpperAscii(name)).second);
  }
  std::set<std::string> planned;
  for (const MenuChange& m : c.menus) {
    // A name of the listing, and a plain *.mnu with it.
    FUZZ_CHECK(listed.count(UpperAscii(m.name)));
    FUZZ_CHECK(Plain(m.name) && MenuName(m.name));
    FUZZ_CHECK(planned.insert(UpperAscii(m.name)).second);
    FUZZ_CHECK(m.path.empty() && m.held == nullptr);
    FUZZ_CHECK(m.before.size >= -1 && m.before.size <= most);
    FUZZ_CHECK(m.after.taken() && m.after.size <= most);
    FUZZ_CHECK(m.spans.sides() == sides);
    size_t count = 0;
    int64_t end = 0;
    for (const SpanView& s : m.spans) {
      FUZZ_CHECK(s.record >= 0 && s.record < kMostMenuRecords);
      FUZZ_CHECK(s.size >= 1 && s.offset + s.size <= kMenuRecordSize);
      FUZZ_CHECK((s.after != nullptr) == (sides == SpanList::Sides::kBoth));
      if (count > 0) FUZZ_CHECK(s.FileOffset() >= end);
      end = s.FileEnd();
      ++count;
    }
    FUZZ_CHECK(count == m.spans.size());
    if (count > 0) FUZZ_CHECK(m.spans.back().FileEnd() == end);
    const std::vector<int64_t> reports = m.reports.Records();
    FUZZ_CHECK(reports.size() == m.reports.size());
    for (size_t r = 0; r < reports.size(); ++r) {
      FUZZ_CHECK(reports[r] >= 0 && reports[r] < kMostMenuRecords);
      if (r > 0) FUZZ_CHECK(reports[r] > reports[r - 1]);
    }
  }
  // A copy is the same change.
  const BoardChange copy = c;
  FUZZ_CHECK(SameEncoded(c, copy, false));
}

// Cut short, lengthened, or one byte changed, |encoded| reads as neither
// a journal nor an undo record; cut at its first part, it reads as an
// undo record alone.  |pick| says where, and what goes on the end.
void CheckDamage(const std::vector<uint8_t>& encoded, size_t first_part, const std::string& pick) {
  uint64_t where = 0;
  for (size_t i = 0; i < std::min<size_t>(pick.size(), 8); ++i) {
    where = where << 8 | static_cast<uint8_t>(pick[i]);
  }
  BoardChange back;
  const size_t at = static_cast<size_t>(where % encoded.size());
  const std::vector<uint8_t> cut(encoded.begin(), encoded.begin() + static_cast<long>(at));
  FUZZ_CHECK(!DecodeJournal(cut, &back));
  FUZZ_CHECK(DecodeUndoRecord(cut, &back) == (at == first_part));
  const std::vector<uint8_t> first(encoded.begin(), encoded.begin() + static_cast<long>(first_part));
  FUZZ_CHECK(!DecodeJournal(first, &back));
  std::vector<uint8_t> longer = encoded;
  longer.insert(longer.end(), pick.begin(), pick.end());
  if (pick.empty()) longer.push_back(0);
  FUZZ_CHECK(!DecodeJournal(longer, &back));
  FUZZ_CHECK(!DecodeUndoRecord(longer, &back));
  std::vector<uint8_t> undo_longer = first;
  undo_longer.push_back(pick.empty() ? 0 : static_cast<uint8_t>(pick[0]));
  FUZZ_CHECK(!DecodeUndoRecord(undo_longer, &back));
  std::vector<uint8_t> damaged = encoded;
  damaged[at] ^= static_cast<uint8_t>(pick.empty() ? 1 : pick.back() | 1);
  FUZZ_CHECK(!DecodeJournal(damaged, &back));
  FUZZ_CHECK(!DecodeUndoRecord(damaged, &back));
  // A refusal leaves nothing behind.
  FUZZ_CHECK(back.menus.empty() && back.filecfg.name.empty() && back.menu_names.empty());
}

// Whatever bytes the reader takes, it takes as what the writer writes.
void CheckRead(const std::vector<uint8_t>& bytes) {
  // The opening alone: what the whole reader takes, it reads the same.
  ChangeMaker maker{};
  WholeFileChange opening;
  const bool opens = DecodeOpening(bytes, &maker, &opening);
  if (opens) {
    FUZZ_CHECK(opening.before_digest.taken() && opening.after_digest.taken());
    FUZZ_CHECK(DigestOf(opening.before.data(), opening.before.size()) == opening.before_digest);
  } else {
    FUZZ_CHECK(opening.name.empty() && opening.before.empty());
  }
  BoardChange read;
  if (DecodeJournal(bytes, &read) || DecodeUndoRecord(bytes, &read)) {
    FUZZ_CHECK(opens && maker == read.maker && opening.name == read.filecfg.name &&
               opening.before == read.filecfg.before &&
               opening.before_digest == read.filecfg.before_digest &&
               opening.after_digest == read.filecfg.after_digest);
  }
  if (DecodeJournal(bytes, &read)) {
    CheckShape(read, SpanList::Sides::kBoth);
    int64_t first_part = 0;
    FUZZ_CHECK(EncodeChange(read, &first_part) == bytes);
    FUZZ_CHECK(first_part > 0 && static_cast<size_t>(first_part) < bytes.size());
    // As an undo record, whole or its first part alone.
    const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + first_part);
    BoardChange undo;
    FUZZ_CHECK(DecodeUndoRecord(bytes, &undo));
    FUZZ_CHECK(SameEncoded(read, undo, true));
    CheckShape(undo, SpanList::Sides::kBeforeOnly);
    BoardChange cut;
    FUZZ_CHECK(DecodeUndoRecord(first, &cut));
    FUZZ_CHECK(SameEncoded(read, cut, true));
    return;
  }
  FUZZ_CHECK(read.menus.empty() && read.filecfg.name.empty());
  BoardChange undo;
  if (!DecodeUndoRecord(bytes, &undo)) return;
  // An undo record alone: its first part is all there is.
  CheckShape(undo, SpanList::Sides::kBeforeOnly);
  FUZZ_CHECK(FirstPartOf(undo) == bytes);
}

// ---------------------------------------------------------------- layouts

// An encoding as its bodies lay it out, every field as the input gives
// it, whether the reader may take it or not.
struct RawDigest {
  uint64_t size_and_one = 0;  // 0: not taken
  std::string sha;            // 32 bytes, when taken
};
struct RawSpan {
  uint64_t delta = 0;  // from the record of the span before
  uint8_t offset = 0;
  uint8_t size = 0;
  std::string before, after;  // |size| bytes each
};
struct RawMenu {
  std::string name;
  RawDigest before, after;
  std::vector<RawSpan> spans;
  std::vector<uint64_t> reports;  // each from the one before
};
struct RawChange {
  uint8_t maker = 1;
  std::string filecfg_name, filecfg_before, menu_path;
  RawDigest before, after;
  bool before_true = false;  // |before| is the digest of |filecfg_before|
  std::vector<std::pair<uint64_t, uint64_t>> map;  // old area, new area
  std::vector<std::string> names;
  std::vector<RawMenu> menus;
  std::vector<std::pair<std::string, std::string>> nodes;  // folder, file name
  // Written in the layout with node folders: the reader takes that layout
  // only with one node or more, and the other only without.
  bool node_layout = false;
  // The second body is this many bytes longer than the spans' after-bytes
  // (-1: one shorter).
  int second_extra = 0;
  // Which number of the first body is spelt with a byte too many.
  int long_number = -1;
};

class BodyWriter {
 public:
  explicit BodyWriter(int long_number) : long_number_(long_number) {}
  void Varint(uint64_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      if (v != 0) b |= 0x80;
      out.push_back(b);
    } while (v != 0);
    if (numbers_++ == long_number_) {
      // The same number with a byte that adds nothing: a second spelling.
      out.back() |= 0x80;
      out.push_back(0);
    }
  }
  void Bytes(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
  void Block(const std::string& s) {
    Varint(s.size());
    Bytes(s);
  }
  void Digest(const RawDigest& d) {
    Varint(d.size_and_one);
    if (d.size_and_one != 0) Bytes(d.sha);
  }
  bool spelt_long() const { return long_number_ >= 0 && long_number_ < numbers_; }
  std::vector<uint8_t> out;

 private:
  int long_number_;
  int numbers_ = 0;
};

struct RawBodies {
  std::vector<uint8_t> first, second;
  bool spelt_long = false;
  bool with_nodes = false;
};

RawBodies BodiesOf(const RawChange& c) {
  BodyWriter w(c.long_number);
  w.out.push_back(c.maker);
  w.Block(c.filecfg_name);
  w.Block(c.filecfg_before);
  w.Digest(c.before);
  w.Digest(c.after);
  w.Block(c.menu_path);
  w.Varint(c.map.size());
  for (const auto& [old_area, new_area] : c.map) {
    w.Varint(old_area);
    w.Varint(new_area);
  }
  w.Varint(c.names.size());
  for (const std::string& name : c.names) w.Block(name);
  w.Varint(c.menus.size());
  std::string after;
  for (const RawMenu& m : c.menus) {
    w.Block(m.name);
    w.Digest(m.before);
    w.Digest(m.after);
    w.Varint(m.spans.size());
    for (const RawSpan& s : m.spans) {
      w.Varint(s.delta);
      w.out.push_back(s.offset);
      w.out.push_back(s.size);
      w.Bytes(s.before);
      after += s.after;
    }
    w.Varint(m.reports.size());
    for (uint64_t r : m.reports) w.Varint(r);
  }
  if (c.node_layout) w.Varint(c.nodes.size());
  for (const auto& [folder, name] : c.nodes) {
    w.Block(folder);
    w.Block(name);
  }
  if (c.second_extra < 0 && !after.empty()) after.pop_back();
  if (c.second_extra > 0) after += std::string(static_cast<size_t>(c.second_extra), 'z');
  return {w.out, std::vector<uint8_t>(after.begin(), after.end()), w.spelt_long(),
          c.node_layout};
}

bool DigestTakes(const RawDigest& d) {
  const auto most = static_cast<uint64_t>(std::max(kMostBoardFileBytes, kMostMenuFileBytes));
  return d.size_and_one <= most + 1;
}

// Whether the reader may take the first part: every name plain, the menus'
// *.mnu and once, letter case aside, each planned menu one listed, the map
// of areas a board has, and spans and reports of a menu's records in
// file order.  The input never makes a name or FILECFG.DAT as large as the
// reader's limits, nor a count larger than the bytes left could hold.
bool FirstAcceptable(const RawChange& c) {
  if (c.maker != 1 && c.maker != 2) return false;
  if (!Plain(c.filecfg_name)) return false;
  // Both digests of FILECFG.DAT taken, and the bytes the first one names.
  if (!c.before_true || c.after.size_and_one == 0 || !DigestTakes(c.after)) return false;
  if (c.map.size() > static_cast<size_t>(kBoardAreas)) return false;
  const auto most_area = static_cast<uint64_t>(kMostAreaRecords);
  for (const auto& [old_area, new_area] : c.map) {
    if (old_area < 1 || old_area > most_area || new_area < 1 || new_area > most_area) return false;
  }
  std::set<std::string> listed, planned;
  for (const std::string& name : c.names) {
    if (!Plain(name) || !MenuName(name) || !listed.insert(UpperAscii(name)).second) return false;
  }
  const auto most_records = static_cast<uint64_t>(kMostMenuRecords);
  for (const RawMenu& m : c.menus) {
    if (!listed.count(UpperAscii(m.name)) || !planned.insert(UpperAscii(m.name)).second) {
      return false;
    }
    if (!DigestTakes(m.before) || !DigestTakes(m.after) || m.after.size_and_one == 0) {
      return false;
    }
    uint64_t record = 0, end = 0;
    for (const RawSpan& s : m.spans) {
      if (s.delta >= most_records) return false;
      record += s.delta;
      if (record >= most_records) return false;
      if (s.size == 0 || s.offset + size_t{s.size} > kMenuRecordSize) return false;
      const uint64_t at = record * kMenuRecordSize + s.offset;
      if (&s != &m.spans.front() && at < end) return false;
      end = at + s.size;
    }
    record = 0;
    for (size_t r = 0; r < m.reports.size(); ++r) {
      if (m.reports[r] >= most_records || (r > 0 && m.reports[r] == 0)) return false;
      record += m.reports[r];
      if (record >= most_records) return false;
    }
  }
  // Node folders named once each, letter case and closing separators
  // aside, each with one plain name for its copy, in their layout.
  if (c.node_layout != !c.nodes.empty()) return false;
  for (size_t k = 0; k < c.nodes.size(); ++k) {
    if (c.nodes[k].first.empty() || !Plain(c.nodes[k].second)) return false;
    for (size_t e = 0; e < k; ++e) {
      if (SameMenuPath(c.nodes[e].first, c.nodes[k].first)) return false;
    }
  }
  return true;
}

bool SecondAcceptable(const RawChange& c) {
  // An empty list of after-bytes has nothing to take one off.
  if (c.second_extra > 0) return false;
  if (c.second_extra < 0) {
    for (const RawMenu& m : c.menus) {
      if (!m.spans.empty()) return false;
    }
  }
  return true;
}

// A name now and then one the reader must refuse.
std::string AnyName(FuzzInput& in, const char* usual) {
  static const char* const kNames[] = {"MAIN.MNU",  "main.mnu", "Files.Mnu",  ".mnu",
                                       "MENU.TXT",  "MNU",      "A.MNU.BAK",  "SUB/A.MNU",
                                       "..",        ".",        "",           "B.mnU"};
  const uint8_t how = in.Byte();
  if (how % 4 == 0) return in.Piece(6);
  if (how % 4 == 1) return kNames[(how >> 2) % std::size(kNames)];
  return std::string(usual) + std::to_string(how % 3);
}

RawDigest AnyDigest(FuzzInput& in) {
  const auto most = static_cast<uint64_t>(std::max(kMostBoardFileBytes, kMostMenuFileBytes));
  RawDigest d;
  switch (in.Byte() % 8) {
    case 0: break;  // not taken
    case 1: d.size_and_one = most + 1; break;
    case 2: d.size_and_one = most + 2; break;
    default: d.size_and_one = 1 + in.Byte(); break;
  }
  if (d.size_and_one != 0) {
    d.sha = in.Take(32);
    d.sha.resize(32, 's');
  }
  return d;
}

RawChange RawFrom(FuzzInput& in) {
  RawChange c;
  const uint8_t maker = in.Byte();
  c.maker = maker < 0xF0 ? static_cast<uint8_t>(1 + maker % 2) : maker % 4;
  c.filecfg_name = AnyName(in, "FILECFG.DA");
  c.filecfg_before = in.Piece(300);
  // Mostly the digest of the bytes, now and then one near it.
  const uint8_t digest_how = in.Byte();
  if (digest_how < 0xE0) {
    const Sha256Digest sha = Sha256Of(c.filecfg_before.data(), c.filecfg_before.size());
    c.before.size_and_one = c.filecfg_before.size() + 1;
    c.before.sha.assign(sha.begin(), sha.end());
    c.before_true = true;
    if (digest_how >= 0xD0) {
      // One byte of the digest, or its size, is not the bytes'.
      if (digest_how & 1) {
        const size_t at = digest_how % 32;
        c.before.sha[at] = static_cast<char>(c.before.sha[at] ^ 0x10);
      } else {
        ++c.before.size_and_one;
      }
      c.before_true = false;
    }
  } else {
    c.before = AnyDigest(in);
  }
  c.after = AnyDigest(in);
  c.menu_path = in.Piece(20);
  const size_t entries = in.Byte() % 4;
  for (size_t k = 0; k < entries; ++k) {
    // Mostly areas a board has, now and then none or one beyond them.
    auto area = [&] {
      const uint8_t how = in.Byte();
      return how == 0xFF   ? uint64_t{0}
             : how == 0xFE ? uint64_t(kMostAreaRecords) + 1
             : how == 0xFD ? uint64_t(kMostAreaRecords)
                           : uint64_t{1} + how % 200;
    };
    const uint64_t old_area = area();
    c.map.push_back({old_area, area()});
  }
  const size_t names = in.Byte() % 5;
  for (size_t n = 0; n < names; ++n) c.names.push_back(AnyName(in, "MENU.MN"));
  const size_t menus = in.Byte() % 4;
  for (size_t f = 0; f < menus; ++f) {
    RawMenu m;
    // Mostly a name of the listing.
    const uint8_t pick = in.Byte();
    m.name = pick < 0xC0 && !c.names.empty() ? c.names[pick % c.names.size()]
                                             : AnyName(in, "MENU.MN");
    if (pick & 1) {
      for (char& ch : m.name) ch = static_cast<char>(std::tolower(static_cast<uint8_t>(ch)));
    }
    m.before = AnyDigest(in);
    m.after = AnyDigest(in);
    const size_t spans = in.Byte() % 5;
    for (size_t r = 0; r < spans; ++r) {
      RawSpan s;
      const uint8_t how = in.Byte();
      if (how == 0xFF) {
        s.delta = UINT64_MAX - in.Byte();
      } else if (how & 0x80) {
        s.delta = static_cast<uint64_t>(kMostMenuRecords) - 4 + (how & 7);
      } else {
        s.delta = how & 3;
      }
      s.offset = in.Byte();
      s.size = static_cast<uint8_t>(in.Byte() % (kMenuRecordSize + 3));
      s.before = in.Take(s.size);
      s.before.resize(s.size, 'b');
      s.after = in.Take(s.size);
      s.after.resize(s.size, 'a');
      m.spans.push_back(std::move(s));
    }
    const size_t reports = in.Byte() % 4;
    for (size_t r = 0; r < reports; ++r) {
      const uint8_t how = in.Byte();
      m.reports.push_back(how == 0xFF   ? uint64_t(kMostMenuRecords)
                          : how == 0xFE ? uint64_t(kMostMenuRecords) - 1
                                        : how % 4);
    }
    c.menus.push_back(std::move(m));
  }
  static const char* const kFolders[] = {"C:\\NODE2", "c:\\node2\\", "/srv/node3", "",
                                         "D:\\NODE4", "C:\\NODE2\\\\"};
  const size_t nodes = in.Byte() % 4;
  for (size_t k = 0; k < nodes; ++k) {
    const uint8_t how = in.Byte();
    std::string folder = how % 8 == 7 ? in.Piece(8) : kFolders[how % std::size(kFolders)];
    c.nodes.push_back({std::move(folder), AnyName(in, "FILECFG.DA")});
  }
  // Mostly the layout the writer would choose.
  c.node_layout = (in.Byte() % 16 == 0) == c.nodes.empty();
  const uint8_t extra = in.Byte();
  c.second_extra = extra == 0 ? -1 : extra == 1 ? 1 : 0;
  const uint8_t spell = in.Byte();
  c.long_number = spell < 0x20 ? spell : -1;
  return c;
}

std::string PlainName(FuzzInput& in, size_t most, const std::string& otherwise) {
  std::string name = in.Piece(most);
  std::erase(name, '/');
  std::erase(name, '\0');
  return name.empty() || name == "." || name == ".." ? otherwise : name;
}

// A change as a commit makes one, and the size of the menu folder it was
// made from: each listed name's whole records and the names' bytes.
struct Made {
  BoardChange change;
  int64_t records = 0;
  int64_t name_bytes = 0;
  int64_t node_bytes = 0;  // the nodes' folder and file names
};

Made ChangeFrom(FuzzInput& in) {
  Made made;
  BoardChange& c = made.change;
  c.maker = in.Byte() & 1 ? ChangeMaker::kUndo : ChangeMaker::kRebuild;
  c.filecfg.name = PlainName(in, 12, "FILECFG.DAT");
  const std::string before = in.Piece(1000), after = in.Piece(1000);
  c.filecfg.before.assign(before.begin(), before.end());
  c.filecfg.after.assign(after.begin(), after.end());
  c.filecfg.before_digest = DigestOf(c.filecfg.before.data(), c.filecfg.before.size());
  c.filecfg.after_digest = DigestOf(c.filecfg.after.data(), c.filecfg.after.size());
  c.menu_path = in.Piece(80);
  const size_t entries = in.Byte() % 8;
  for (size_t k = 0; k < entries; ++k) {
    const int old_area = 1 + (in.Byte() | in.Byte() << 8) % static_cast<int>(kMostAreaRecords);
    c.map.push_back({old_area, 1 + static_cast<int>(k)});
  }
  if (c.maker == ChangeMaker::kUndo) {
    for (RenumberEntry& e : c.map) std::swap(e.old_area, e.new_area);
  }
  const size_t names = in.Byte() % 5;
  for (size_t n = 0; n < names; ++n) {
    // Each its own name, letter case aside: the number makes it so.
    std::string name = PlainName(in, 12, "MENU") + "." + std::to_string(n) +
                       (in.Byte() & 1 ? ".mnu" : ".MNU");
    // A name the listing gives (MenuName()).
    if (name[0] == '*') name.insert(0, "M");
    c.menu_names.push_back(std::move(name));
  }
  std::sort(c.menu_names.begin(), c.menu_names.end());
  std::vector<int64_t> records_of;  // of each menu planned
  for (const std::string& name : c.menu_names) {
    made.name_bytes += static_cast<int64_t>(name.size());
    const uint8_t ctl = in.Byte();
    if (ctl & 1) {
      // Another name of a file planned under one before it.
      made.records += records_of.empty() ? 0 : records_of[ctl % records_of.size()];
      continue;
    }
    MenuChange m;
    m.name = name;
    const std::string was = in.Piece(40);
    m.before = DigestOf(reinterpret_cast<const uint8_t*>(was.data()), was.size());
    m.after = ctl & 2 ? m.before : DigestOf(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    // Now and then at the last records a menu can have.
    const uint8_t start = in.Byte();
    int64_t record = start < 16 ? kMostMenuRecords - 32 + start : start;
    int64_t last = -1;
    const size_t spans = (ctl >> 2) % 5;
    for (size_t r = 0; r < spans && record < kMostMenuRecords; ++r) {
      const auto offset = static_cast<uint8_t>(in.Byte() % kMenuRecordSize);
      std::string b = in.Piece(kMenuRecordSize - offset);
      if (b.empty()) b = "x";
      std::string a = in.Take(b.size());
      a.resize(b.size(), 'y');
      m.spans.Add(record, offset, reinterpret_cast<const uint8_t*>(b.data()),
                  reinterpret_cast<const uint8_t*>(a.data()), b.size());
      last = std::max(last, record);
      record += 1 + in.Byte() % 8;
    }
    int64_t report = in.Byte();
    const size_t reports = (ctl >> 5) % 4;
    for (size_t r = 0; r < reports && report < kMostMenuRecords; ++r) {
      m.reports.Add(report, 0, {});
      last = std::max(last, report);
      report += 1 + in.Byte() % 4;
    }
    // The file has whole records past the last one named, now and then.
    const int64_t records = std::min(kMostMenuRecords, last + 1 + in.Byte() % 3);
    records_of.push_back(records);
    made.records += records;
    c.menus.push_back(std::move(m));
  }
  // Node folders, each its own, as TAMBRIEL_NODES may name them.
  const size_t nodes = in.Byte() % 4;
  for (size_t k = 0; k < nodes; ++k) {
    NodeCopy n;
    n.folder = (in.Byte() & 1 ? "C:\\NODE" : "/srv/bbs/node") + std::to_string(k) + in.Piece(20);
    n.name = PlainName(in, 12, "FILECFG.DAT");
    made.node_bytes += static_cast<int64_t>(n.folder.size() + n.name.size());
    c.nodes.push_back(std::move(n));
  }
  return made;
}

// The largest change a commit writes fits what the recovery reads: the
// largest board file, names as long as the encoding keeps, the map of
// every area, and every record of the largest menus with a span of the
// whole record and a report; and a folder of many small menus.
bool LargestFits() {
  auto base = [] {
    BoardChange c;
    c.filecfg.name = std::string(255, 'F');
    c.filecfg.before.assign(static_cast<size_t>(kMostBoardFileBytes), 1);
    c.filecfg.before_digest = DigestOf(c.filecfg.before.data(), c.filecfg.before.size());
    c.filecfg.after_digest = c.filecfg.before_digest;
    c.menu_path = std::string(4096, 'P');
    for (int k = 0; k < kBoardAreas; ++k) {
      c.map.push_back({static_cast<int>(kMostAreaRecords) - k, static_cast<int>(kMostAreaRecords)});
    }
    return c;
  };
  auto fits = [](const BoardChange& c, int64_t records) {
    int64_t names = 0;
    for (const std::string& n : c.menu_names) names += static_cast<int64_t>(n.size());
    const std::vector<uint8_t> bytes = EncodeChange(c);
    BoardChange back;
    return DecodeJournal(bytes, &back) && SameEncoded(c, back, false) &&
           static_cast<int64_t>(bytes.size()) <=
               MostJournalBytes(static_cast<int64_t>(c.menu_names.size()), records, names);
  };

  BoardChange large = base();
  const std::vector<uint8_t> before(kMenuRecordSize, 3), after(kMenuRecordSize, 4);
  for (int f = 0; f < 2; ++f) {
    MenuChange m;
    m.name = std::string(250, 'M') + std::to_string(f) + ".MNU";
    m.before = DigestOf(before.data(), before.size());
    m.before.size = kMostMenuFileBytes;
    m.after = m.before;
    for (int64_t r = 0; r < kMostMenuRecords; ++r) {
      m.spans.Add(r, 0, before.data(), after.data(), kMenuRecordSize);
      m.reports.Add(r, 0, {});
    }
    large.menu_names.push_back(m.name);
    large.menus.push_back(std::move(m));
  }
  if (!fits(large, 2 * kMostMenuRecords)) return false;

  BoardChange many = base();
  for (int f = 0; f < 3000; ++f) {
    MenuChange m;
    m.name = std::string(245, 'M') + std::to_string(10000 + f) + ".MNU";
    m.before = DigestOf(before.data(), 0);
    m.after = m.before;
    many.menu_names.push_back(m.name);
    many.menus.push_back(std::move(m));
  }
  return fits(many, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool frame_agrees = FrameAgrees();
  FUZZ_CHECK(frame_agrees);
  static const bool largest_fits = LargestFits();
  FUZZ_CHECK(largest_fits);

  // Any bytes, as they come and framed.
  const std::vector<uint8_t> bytes(data, data + size);
  CheckRead(bytes);
  CheckRead(Reframed(bytes));

  // Taken exactly when every field is one the reader may take.
  {
    FuzzInput fields(data, size);
    const RawChange raw = RawFrom(fields);
    const RawBodies bodies = BodiesOf(raw);
    const bool first_ok = FirstAcceptable(raw) && !bodies.spelt_long;
    const bool whole_ok = first_ok && SecondAcceptable(raw);
    const std::vector<uint8_t> framed = Framed(bodies.first, bodies.second, bodies.with_nodes);
    const std::vector<uint8_t> record = FramedFirst(bodies.first, bodies.with_nodes);
    BoardChange taken;
    FUZZ_CHECK(DecodeJournal(framed, &taken) == whole_ok);
    if (whole_ok) {
      CheckShape(taken, SpanList::Sides::kBoth);
      FUZZ_CHECK(EncodeChange(taken) == framed);
    }
    BoardChange undo;
    FUZZ_CHECK(DecodeUndoRecord(record, &undo) == first_ok);
    if (first_ok) {
      CheckShape(undo, SpanList::Sides::kBeforeOnly);
      FUZZ_CHECK(FirstPartOf(undo) == record);
    }
    FUZZ_CHECK(DecodeUndoRecord(framed, &undo) == whole_ok);
    FUZZ_CHECK(!DecodeJournal(record, &undo));
    CheckRead(framed);
    CheckRead(record);
  }

  // A change a commit makes.
  FuzzInput in(data, size);
  const Made made = ChangeFrom(in);
  const BoardChange& c = made.change;
  int64_t first_part = 0;
  const std::vector<uint8_t> encoded = EncodeChange(c, &first_part);
  FUZZ_CHECK(first_part > 0 && static_cast<size_t>(first_part) < encoded.size());
  // In pieces through a sink, the same bytes.
  std::vector<uint8_t> pieces;
  int64_t sunk_first = 0;
  const Status sunk = EncodeChange(
      c,
      [&pieces](const uint8_t* p, size_t n) {
        FUZZ_CHECK(n > 0 && n <= size_t{64} << 10);
        pieces.insert(pieces.end(), p, p + n);
        return Status::Ok();
      },
      &sunk_first);
  FUZZ_CHECK(sunk.ok() && pieces == encoded && sunk_first == first_part);
  const fuzz_journal_frame::Bodies b =
      fuzz_journal_frame::BodiesOf(encoded, static_cast<size_t>(first_part));
  FUZZ_CHECK(Framed(b.first, b.second, b.with_nodes) == encoded);
  FUZZ_CHECK(static_cast<int64_t>(encoded.size()) <=
             MostJournalBytes(static_cast<int64_t>(c.menu_names.size()), made.records,
                              made.name_bytes, static_cast<int64_t>(c.nodes.size()),
                              made.node_bytes));
  BoardChange back;
  FUZZ_CHECK(DecodeJournal(encoded, &back));
  FUZZ_CHECK(SameEncoded(c, back, false));
  CheckShape(back, SpanList::Sides::kBoth);
  const std::vector<uint8_t> first(encoded.begin(), encoded.begin() + first_part);
  BoardChange undo;
  FUZZ_CHECK(DecodeUndoRecord(first, &undo));
  FUZZ_CHECK(SameEncoded(c, undo, true));
  FUZZ_CHECK(DecodeUndoRecord(encoded, &undo));
  FUZZ_CHECK(SameEncoded(c, undo, true));
  CheckDamage(encoded, static_cast<size_t>(first_part), in.Rest());
  return 0;
}
