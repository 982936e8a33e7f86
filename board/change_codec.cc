#include "board/change_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "areadata/records.h"
#include "board/commit.h"
#include "dos/names.h"
#include "menus/menu_plan.h"

namespace tambriel {

namespace {

// A new layout or checksum gets a new magic, so an older journal is never
// taken for a damaged one of this kind.  The second layout adds the node
// folders at the end of the first part; a change without nodes is written
// in the first, so that what builds before it wrote still reads, and what
// it writes reads there.
constexpr char kMagic[8] = {'T', 'M', 'B', 'C', 'H', 'N', 'G', '1'};
constexpr char kMagicWithNodes[8] = {'T', 'M', 'B', 'C', 'H', 'N', 'G', '2'};
constexpr char kFirstEnd[8] = {'T', 'M', 'B', 'P', 'A', 'R', 'T', '1'};
constexpr char kSecondEnd[8] = {'T', 'M', 'B', 'P', 'A', 'R', 'T', '2'};
constexpr size_t kChecksumBytes = 8;
constexpr size_t kPartEnd = sizeof kFirstEnd + kChecksumBytes;
// A name the encoding keeps: a file name in a folder, or MenuPath.
constexpr size_t kMostNameBytes = 4096;

// FNV-1a over 64-bit words of the stream, then its odd bytes: a journal
// holds megabytes of menu spans on a large board, and a byte at a time
// shows in the run.  It tells damage, not forgery: what a record says is
// proved against the board before anything is written.
class StreamSum {
 public:
  void Update(const uint8_t* data, size_t n) {
    if (n == 0) return;  // an empty piece may come with no bytes at all
    if (pending_ > 0) {
      const size_t take = std::min(n, sizeof word_ - pending_);
      std::memcpy(word_ + pending_, data, take);
      pending_ += take;
      data += take;
      n -= take;
      if (pending_ < sizeof word_) return;
      Word(word_);
      pending_ = 0;
    }
    for (; n >= 8; data += 8, n -= 8) Word(data);
    std::memcpy(word_, data, n);
    pending_ = n;
  }
  // The sum of everything so far; more may follow.
  uint64_t Value() const {
    uint64_t h = h_;
    for (size_t i = 0; i < pending_; ++i) {
      h ^= word_[i];
      h *= kPrime;
    }
    return h;
  }

 private:
  static constexpr uint64_t kPrime = 1099511628211ull;
  void Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);  // the journal never leaves this host
    h_ ^= w;
    h_ *= kPrime;
    h_ ^= h_ >> 29;
  }
  uint64_t h_ = 14695981039346656037ull;
  uint8_t word_[8] = {};
  size_t pending_ = 0;
};

// Makes the encoding a piece at a time, each piece handed to the sink as
// it fills: a large board's journal is never held whole.
class PieceWriter {
 public:
  // Small enough to be the same few pages from piece to piece: each page
  // a piece first fills is a fault.
  static constexpr size_t kPiece = size_t{64} << 10;

  // The piece is left uninitialised: every byte handed on was copied in
  // first.
  explicit PieceWriter(const ChangeSink& sink) : sink_(sink), piece_(new uint8_t[kPiece]) {}

  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    sum_.Update(b, n);
    while (n > 0) {
      const size_t take = std::min(n, kPiece - used_);
      std::memcpy(piece_.get() + used_, b, take);
      used_ += take;
      b += take;
      n -= take;
      if (used_ == kPiece) Hand();
    }
  }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(b, sizeof b);
  }
  // Seven bits a byte, the low ones first: most numbers here are small.
  void Varint(uint64_t v) {
    uint8_t b[10];
    size_t n = 0;
    while (v >= 0x80) {
      b[n++] = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    b[n++] = static_cast<uint8_t>(v);
    Bytes(b, n);
  }
  void Block(const void* p, size_t n) {
    Varint(n);
    Bytes(p, n);
  }
  // A digest not taken is its size alone: 0.
  void Digest(const FileDigest& d) {
    Varint(static_cast<uint64_t>(d.size + 1));
    if (d.taken()) Bytes(d.sha.data(), d.sha.size());
  }
  // A part's end, and the checksum of everything before it.
  void EndPart(const char (&end)[8]) {
    Bytes(end, sizeof end);
    U64(sum_.Value());
  }
  int64_t written() const { return handed_ + static_cast<int64_t>(used_); }
  Status Finish() {
    if (used_ != 0) Hand();
    return status_;
  }

 private:
  void Hand() {
    if (status_.ok()) status_ = sink_(piece_.get(), used_);
    handed_ += static_cast<int64_t>(used_);
    used_ = 0;
  }

  const ChangeSink& sink_;
  std::unique_ptr<uint8_t[]> piece_;
  size_t used_ = 0;
  int64_t handed_ = 0;
  StreamSum sum_;
  Status status_;
};

// Reads from a byte range, refusing to run past its end.
struct Reader {
  const uint8_t* start;
  const uint8_t* p;
  size_t left;

  size_t at() const { return static_cast<size_t>(p - start); }
  bool U8(uint8_t* v) { return Bytes(v, 1); }
  bool U64(uint64_t* v) {
    if (left < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(p[i]) << (8 * i);
    p += 8;
    left -= 8;
    return true;
  }
  bool Varint(uint64_t* v) {
    *v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (left == 0) return false;
      const uint8_t b = *p++;
      --left;
      // A number has one spelling: no byte beyond 64 bits, no zero byte
      // that adds nothing.
      if (shift == 63 && b > 1) return false;
      *v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return b != 0 || shift == 0;
    }
    return false;
  }
  bool Bytes(void* dst, size_t n) {
    if (left < n) return false;
    if (n != 0) std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  bool Skip(size_t n) {
    if (left < n) return false;
    p += n;
    left -= n;
    return true;
  }
  // A count of things of at least |unit| bytes each that can still follow.
  bool Count(uint64_t* n, size_t unit) { return Varint(n) && *n <= left / unit; }
  template <class Buffer>
  bool Block(Buffer* out, size_t most) {
    uint64_t n = 0;
    if (!Count(&n, 1) || n > most) return false;
    out->resize(n);
    return Bytes(out->data(), n);
  }
  bool Digest(FileDigest* d) {
    uint64_t size = 0;
    const auto most = static_cast<uint64_t>(std::max(kMostBoardFileBytes, kMostMenuFileBytes));
    if (!Varint(&size) || size > most + 1) return false;
    d->size = static_cast<int64_t>(size) - 1;
    d->sha = {};
    return !d->taken() || Bytes(d->sha.data(), d->sha.size());
  }
};

// Where each part of an encoding ends, once its checksum is proved.
// Whether a part ends at |body| of |bytes| with |mark| and the checksum of
// all before it.
bool PartEnds(const std::vector<uint8_t>& bytes, size_t body, const char (&mark)[8]) {
  if (body + kPartEnd > bytes.size()) return false;
  const uint8_t* tail = bytes.data() + body;
  if (std::memcmp(tail, mark, sizeof mark) != 0) return false;
  StreamSum sum;
  sum.Update(bytes.data(), body + sizeof mark);
  Reader r{bytes.data(), tail + sizeof mark, kChecksumBytes};
  uint64_t stored = 0;
  return r.U64(&stored) && stored == sum.Value();
}

bool DecodeFirstPart(const std::vector<uint8_t>& bytes, BoardChange* change, size_t* end);
bool DecodeSecondPart(const std::vector<uint8_t>& bytes, size_t from, BoardChange* change);

}  // namespace

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int64_t MostJournalBytes(int64_t menu_files, int64_t menu_records, int64_t name_bytes,
                         int64_t nodes, int64_t node_bytes) {
  // The magic, maker, both parts' ends, two names, the board file's two
  // digests and its bytes, the map, and the counts.
  const int64_t fixed = static_cast<int64_t>(sizeof kMagic + 1 + 2 * kPartEnd) +
                        2 * (10 + static_cast<int64_t>(kMostNameBytes)) + 2 * (10 + 32) + 10 +
                        kMostBoardFileBytes + 10 + kBoardAreas * 20 + 3 * 10;
  // Each listed name, and each file's name, digests and counts.
  const int64_t per_file = 2 * 10 + 2 * (10 + 32) + 2 * 10;
  // At most one span a record, of at most the whole record on each side,
  // and a report.
  const int64_t per_record = 10 + 2 + 2 * static_cast<int64_t>(kMenuRecordSize) + 10;
  // Each node's folder and file name, with their lengths.
  const int64_t per_node = 2 * 10;
  return fixed + 2 * name_bytes + menu_files * per_file + menu_records * per_record + 10 +
         nodes * per_node + node_bytes;
}

Status EncodeChange(const BoardChange& c, const ChangeSink& sink, int64_t* first_part) {
  PieceWriter out(sink);
  out.Bytes(c.nodes.empty() ? kMagic : kMagicWithNodes, sizeof kMagic);
  out.U8(static_cast<uint8_t>(c.maker));
  out.Block(c.filecfg.name.data(), c.filecfg.name.size());
  out.Block(c.filecfg.before.data(), c.filecfg.before.size());
  out.Digest(c.filecfg.before_digest);
  out.Digest(c.filecfg.after_digest);
  out.Block(c.menu_path.data(), c.menu_path.size());
  out.Varint(c.map.size());
  for (const RenumberEntry& e : c.map) {
    out.Varint(static_cast<uint64_t>(e.old_area));
    out.Varint(static_cast<uint64_t>(e.new_area));
  }
  out.Varint(c.menu_names.size());
  for (const std::string& name : c.menu_names) out.Block(name.data(), name.size());
  out.Varint(c.menus.size());
  for (const MenuChange& m : c.menus) {
    out.Block(m.name.data(), m.name.size());
    out.Digest(m.before);
    out.Digest(m.after);
    out.Varint(m.spans.size());
    int64_t previous = 0;
    for (const SpanView& s : m.spans) {
      out.Varint(static_cast<uint64_t>(s.record - previous));
      previous = s.record;
      out.U8(s.offset);
      out.U8(static_cast<uint8_t>(s.size));
      out.Bytes(s.before, s.size);
    }
    out.Varint(m.reports.size());
    previous = 0;
    m.reports.ForEach([&](const ReportView& r) {
      out.Varint(static_cast<uint64_t>(r.record - previous));
      previous = r.record;
    });
  }
  if (!c.nodes.empty()) out.Varint(c.nodes.size());
  for (const NodeCopy& n : c.nodes) {
    out.Block(n.folder.data(), n.folder.size());
    out.Block(n.name.data(), n.name.size());
  }
  out.EndPart(kFirstEnd);
  if (first_part) *first_part = out.written();
  // A change whose spans hold their before-bytes alone (one decoded from
  // an undo record) has no second part to give: its first part is all of
  // it that reads.
  for (const MenuChange& m : c.menus) {
    if (!m.spans.both_sides()) continue;
    for (const SpanView& s : m.spans) out.Bytes(s.after, s.size);
  }
  out.EndPart(kSecondEnd);
  return out.Finish();
}

std::vector<uint8_t> EncodeChange(const BoardChange& change, int64_t* first_part) {
  std::vector<uint8_t> bytes;
  const ChangeSink collect = [&bytes](const uint8_t* p, size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return Status::Ok();
  };
  EncodeChange(change, collect, first_part).Ignore();  // collecting never fails
  return bytes;
}

namespace {

// The fields that open an encoding: what made it, and FILECFG.DAT's name,
// bytes before the change and both digests.  Both digests are taken (a
// commit takes them before its journal is written), and the bytes are
// those the first one names: a put-back or an undo writes them back.
bool ReadOpening(Reader& in, ChangeMaker* maker, WholeFileChange* f, bool* with_nodes) {
  if (in.left < sizeof kMagic) return false;
  *with_nodes = std::memcmp(in.p, kMagicWithNodes, sizeof kMagic) == 0;
  if (!*with_nodes && std::memcmp(in.p, kMagic, sizeof kMagic) != 0) return false;
  in.Skip(sizeof kMagic);
  uint8_t made = 0;
  if (!in.U8(&made)) return false;
  if (made != static_cast<uint8_t>(ChangeMaker::kRebuild) &&
      made != static_cast<uint8_t>(ChangeMaker::kUndo)) {
    return false;
  }
  *maker = static_cast<ChangeMaker>(made);
  if (!in.Block(&f->name, kMostNameBytes) || !IsPlainName(f->name)) return false;
  if (!in.Block(&f->before, static_cast<size_t>(kMostBoardFileBytes))) return false;
  if (!in.Digest(&f->before_digest) || !in.Digest(&f->after_digest)) return false;
  return f->before_digest.taken() && f->after_digest.taken() &&
         DigestOf(f->before.data(), f->before.size()) == f->before_digest;
}

bool DecodeFirstPart(const std::vector<uint8_t>& bytes, BoardChange* c, size_t* end) {
  *c = BoardChange{};
  if (bytes.size() < sizeof kMagic + 1 + kPartEnd) return false;
  Reader in{bytes.data(), bytes.data(), bytes.size()};
  bool with_nodes = false;
  if (!ReadOpening(in, &c->maker, &c->filecfg, &with_nodes)) return false;
  if (!in.Block(&c->menu_path, kMostNameBytes)) return false;
  uint64_t entries = 0;
  if (!in.Count(&entries, 2) || entries > static_cast<uint64_t>(kBoardAreas)) return false;
  for (uint64_t k = 0; k < entries; ++k) {
    uint64_t old_area = 0, new_area = 0;
    if (!in.Varint(&old_area) || !in.Varint(&new_area)) return false;
    // An area of a board file, moved to a place among the first 200 (and
    // back, for an undo).
    const uint64_t most = static_cast<uint64_t>(kMostAreaRecords);
    if (old_area < 1 || old_area > most || new_area < 1 || new_area > most) return false;
    c->map.push_back({static_cast<int>(old_area), static_cast<int>(new_area)});
  }
  // Each name one plain name of the menu folder, a menu's, and once, letter
  // case aside: a folder that held two such names was refused.
  uint64_t names = 0;
  if (!in.Count(&names, 2)) return false;
  std::set<std::string> listed;
  for (uint64_t n = 0; n < names; ++n) {
    std::string name;
    if (!in.Block(&name, kMostNameBytes) || !IsPlainName(name) || !IsMenuName(name)) return false;
    if (!listed.insert(UpperAscii(name)).second) return false;
    c->menu_names.push_back(std::move(name));
  }
  uint64_t files = 0;
  if (!in.Count(&files, 3)) return false;
  std::set<std::string> planned;
  for (uint64_t f = 0; f < files; ++f) {
    MenuChange m;
    m.spans = SpanList(SpanList::Sides::kBeforeOnly);
    if (!in.Block(&m.name, kMostNameBytes)) return false;
    // A file of the folder's listing, planned once.
    if (!listed.count(UpperAscii(m.name)) || !planned.insert(UpperAscii(m.name)).second) {
      return false;
    }
    if (!in.Digest(&m.before) || !in.Digest(&m.after)) return false;
    // What the change leaves in the file is what a recovery proves it by.
    // What it found there is proved by the spans' before-bytes instead,
    // and a rebuild takes no digest of it.
    if (!m.after.taken()) return false;
    uint64_t spans = 0;
    if (!in.Count(&spans, 3)) return false;
    int64_t record = 0;
    int64_t last_end = 0;
    for (uint64_t s = 0; s < spans; ++s) {
      uint64_t delta = 0;
      uint8_t offset = 0, size = 0;
      if (!in.Varint(&delta) || !in.U8(&offset) || !in.U8(&size)) return false;
      if (delta >= static_cast<uint64_t>(kMostMenuRecords)) return false;
      record += static_cast<int64_t>(delta);
      // A record of a menu file, and bytes within it, each span after the
      // one before it, as a change makes them.
      if (record >= kMostMenuRecords) return false;
      if (size == 0 || offset + size_t{size} > kMenuRecordSize) return false;
      const SpanView view{record, offset, size, in.p, nullptr};
      if (s > 0 && view.FileOffset() < last_end) return false;
      if (!in.Skip(size)) return false;
      last_end = view.FileEnd();
      m.spans.Add(view);
    }
    uint64_t reports = 0;
    if (!in.Count(&reports, 1)) return false;
    record = 0;
    for (uint64_t r = 0; r < reports; ++r) {
      uint64_t delta = 0;
      if (!in.Varint(&delta) || delta >= static_cast<uint64_t>(kMostMenuRecords)) return false;
      if (r > 0 && delta == 0) return false;  // each record once, in order
      record += static_cast<int64_t>(delta);
      if (record >= kMostMenuRecords) return false;
      m.reports.Add(record, 0, {});
    }
    c->menus.push_back(std::move(m));
  }
  // The node folders, each once, letter case and closing separators aside,
  // each with one plain name for its FILECFG.DAT.
  uint64_t nodes = 0;
  if (with_nodes && (!in.Count(&nodes, 2) || nodes == 0)) return false;
  for (uint64_t k = 0; k < nodes; ++k) {
    NodeCopy n;
    if (!in.Block(&n.folder, kMostNameBytes) || n.folder.empty()) return false;
    if (!in.Block(&n.name, kMostNameBytes) || !IsPlainName(n.name)) return false;
    for (const NodeCopy& earlier : c->nodes) {
      if (SameMenuPath(earlier.folder, n.folder)) return false;
    }
    c->nodes.push_back(std::move(n));
  }
  const size_t body = in.at();
  if (!PartEnds(bytes, body, kFirstEnd)) return false;
  *end = body + kPartEnd;
  return true;
}

bool DecodeSecondPart(const std::vector<uint8_t>& bytes, size_t from, BoardChange* c) {
  Reader in{bytes.data(), bytes.data() + from, bytes.size() - from};
  for (MenuChange& m : c->menus) {
    SpanList both(SpanList::Sides::kBoth);
    for (const SpanView& s : m.spans) {
      const uint8_t* after = in.p;
      if (!in.Skip(s.size)) return false;
      both.Add(s.record, s.offset, s.before, after, s.size);
    }
    m.spans = std::move(both);
  }
  // The checksum of the second part runs over the first one too.
  const size_t body = in.at();
  return PartEnds(bytes, body, kSecondEnd) && body + kPartEnd == bytes.size();
}

}  // namespace

bool DecodeJournal(const std::vector<uint8_t>& bytes, BoardChange* change) {
  size_t end = 0;
  // Nothing of an encoding that is refused is left for the caller.
  if (DecodeFirstPart(bytes, change, &end) && DecodeSecondPart(bytes, end, change)) return true;
  *change = BoardChange{};
  return false;
}

bool DecodeOpening(const std::vector<uint8_t>& bytes, ChangeMaker* maker, WholeFileChange* f) {
  Reader in{bytes.data(), bytes.data(), bytes.size()};
  bool with_nodes = false;
  if (ReadOpening(in, maker, f, &with_nodes)) return true;
  *f = WholeFileChange{};
  return false;
}

bool DecodeUndoRecord(const std::vector<uint8_t>& bytes, BoardChange* change) {
  size_t end = 0;
  if (DecodeFirstPart(bytes, change, &end)) {
    if (end == bytes.size()) return true;
    BoardChange whole = *change;
    if (DecodeSecondPart(bytes, end, &whole)) return true;
  }
  *change = BoardChange{};
  return false;
}

}  // namespace tambriel
