#include "board/journal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

#include "areadata/records.h"

namespace tambriel {

namespace {

// A new layout or checksum gets a new magic, so an older journal is never
// taken for a damaged one of this kind.
constexpr char kMagic[8] = {'T', 'M', 'B', 'J', 'R', 'N', 'L', '5'};
constexpr char kTrailer[8] = {'T', 'M', 'B', 'J', 'E', 'N', 'D', '2'};
constexpr size_t kChecksumBytes = 8;
// A name the journal keeps: a file name in a folder, or MenuPath.
constexpr size_t kMostNameBytes = 4096;
// A span's record number, offset and length.
constexpr size_t kSpanHead = 8 + 2;

// FNV-1a over 64-bit words, then the odd bytes: a journal holds megabytes
// of menu spans on a large board, and a byte at a time shows in the run.
constexpr uint64_t kChecksumBasis = 14695981039346656037ull;

// The checksum of bytes that follow bytes whose checksum so far is |h|.
// Every piece but the last must be a whole number of words long.
uint64_t ChecksumStep(uint64_t h, const uint8_t* data, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);  // the journal never leaves this host
    h ^= word;
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t Checksum(const uint8_t* data, size_t n) { return ChecksumStep(kChecksumBasis, data, n); }

// Makes a journal's bytes a piece at a time, each piece handed to the sink
// as it fills: a large board's journal is never held whole.
class PieceWriter {
 public:
  // A whole number of words.  Small enough to be the same few pages from
  // piece to piece: each page a piece first fills is a fault, and a larger
  // piece would take one for every page of a journal of a megabyte or more.
  static constexpr size_t kPiece = size_t{64} << 10;

  // The piece is left uninitialised: every byte handed on was copied in
  // first, and zeroing it before the copy overwrites it shows in the run.
  explicit PieceWriter(const JournalSink& sink) : sink_(sink), piece_(new uint8_t[kPiece]) {}

  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
      const size_t take = std::min(n, kPiece - used_);
      std::memcpy(piece_.get() + used_, b, take);
      used_ += take;
      b += take;
      n -= take;
      if (used_ == kPiece) Hand();
    }
  }
  void U64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(b, sizeof b);
  }
  void Block(const void* p, size_t n) {
    U64(n);
    Bytes(p, n);
  }
  // The trailer, and the checksum of everything before it.
  Status Finish() {
    Bytes(kTrailer, sizeof kTrailer);
    const uint64_t sum = ChecksumStep(h_, piece_.get(), used_);
    summing_ = false;
    U64(sum);
    if (used_ != 0) Hand();
    return status_;
  }

 private:
  void Hand() {
    if (summing_) h_ = ChecksumStep(h_, piece_.get(), used_);
    if (status_.ok()) status_ = sink_(piece_.get(), used_);
    used_ = 0;
  }

  const JournalSink& sink_;
  std::unique_ptr<uint8_t[]> piece_;
  size_t used_ = 0;
  uint64_t h_ = kChecksumBasis;
  bool summing_ = true;
  Status status_;
};


// Reads from a byte range, refusing to run past its end.
struct Reader {
  const uint8_t* p;
  size_t left;

  bool U64(uint64_t* v) {
    if (left < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(p[i]) << (8 * i);
    p += 8;
    left -= 8;
    return true;
  }
  bool Bytes(void* dst, size_t n) {
    if (left < n) return false;
    // An empty field has no buffer to copy into, and memcpy takes none.
    if (n != 0) std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  // A count of things of at least |unit| bytes each that can still follow.
  bool Length(uint64_t* n, size_t unit) { return U64(n) && *n <= left / unit; }
  template <class Buffer>
  bool Block(Buffer* out, size_t most) {
    uint64_t n = 0;
    if (!Length(&n, 1) || n > most) return false;
    out->resize(n);
    return Bytes(out->data(), n);
  }
};

}  // namespace

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int64_t MostJournalBytes(int64_t menu_files, int64_t menu_records) {
  // The magic, trailer and checksum; four lengths, the map and the menu
  // count.
  const int64_t fixed = static_cast<int64_t>(sizeof kMagic + sizeof kTrailer + kChecksumBytes) +
                        6 * 8 + kBoardAreas * 16 + 2 * static_cast<int64_t>(kMostNameBytes);
  const int64_t filecfg = kMostBoardFileBytes + kBoardAreas * static_cast<int64_t>(kAreaRecordSize);
  const int64_t per_file = 16 + static_cast<int64_t>(kMostNameBytes);
  // At most one span a record, of at most the whole record on each side.
  const int64_t per_record = static_cast<int64_t>(kSpanHead + 2 * kMenuRecordSize);
  return fixed + filecfg + menu_files * per_file + menu_records * per_record;
}

Status EncodeJournal(const JournalParts& j, const JournalSink& sink) {
  PieceWriter out(sink);
  out.Bytes(kMagic, sizeof kMagic);
  out.Block(j.filecfg_name.data(), j.filecfg_name.size());
  out.Block(j.original->data(), j.original->size());
  out.Block(j.rebuilt->data(), j.rebuilt->size());
  out.Block(j.menu_path.data(), j.menu_path.size());
  out.U64(j.map->size());
  for (const RenumberEntry& e : *j.map) {
    out.U64(static_cast<uint64_t>(e.old_area));
    out.U64(static_cast<uint64_t>(e.new_area));
  }
  out.U64(j.menus.size());
  for (const JournalParts::Menu& file : j.menus) {
    out.Block(file.name.data(), file.name.size());
    if (file.packed) {
      // Packed as the journal writes spans.
      static_assert(SpanList::kHead == kSpanHead);
      out.U64(file.packed->size());
      out.Bytes(file.packed->bytes().data(), file.packed->bytes().size());
      continue;
    }
    out.U64(file.spans->size());
    for (const MenuSpan& s : *file.spans) {
      out.U64(static_cast<uint64_t>(s.record));
      const uint8_t where[2] = {s.offset, static_cast<uint8_t>(s.before.size())};
      out.Bytes(where, sizeof where);
      out.Bytes(s.before.data(), s.before.size());
      out.Bytes(s.after.data(), s.after.size());
    }
  }
  return out.Finish();
}

std::vector<uint8_t> EncodeJournal(const JournalParts& parts) {
  std::vector<uint8_t> bytes;
  const JournalSink collect = [&bytes](const uint8_t* p, size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return Status::Ok();
  };
  EncodeJournal(parts, collect).Ignore();  // collecting never fails
  return bytes;
}

std::vector<uint8_t> EncodeJournal(const Journal& journal) {
  JournalParts parts;
  parts.filecfg_name = journal.filecfg_name;
  parts.original = &journal.original;
  parts.rebuilt = &journal.rebuilt;
  parts.menu_path = journal.menu_path;
  parts.map = &journal.map;
  for (const JournalMenu& file : journal.menus) parts.menus.push_back({file.name, &file.spans});
  return EncodeJournal(parts);
}

namespace {
bool DecodeInto(const std::vector<uint8_t>& bytes, Journal* journal);
}  // namespace

bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal) {
  // Nothing of a journal that is refused is left for the caller.
  const bool taken = DecodeInto(bytes, journal);
  if (!taken) *journal = Journal{};
  return taken;
}

namespace {

bool DecodeInto(const std::vector<uint8_t>& bytes, Journal* journal) {
  *journal = Journal{};
  const size_t tail = sizeof kTrailer + kChecksumBytes;
  if (bytes.size() < sizeof kMagic + tail) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const size_t body = bytes.size() - kChecksumBytes;
  if (std::memcmp(bytes.data() + body - sizeof kTrailer, kTrailer, sizeof kTrailer) != 0)
    return false;
  Reader sum{bytes.data() + body, kChecksumBytes};
  uint64_t stored = 0;
  sum.U64(&stored);
  if (stored != Checksum(bytes.data(), body)) return false;

  Reader in{bytes.data() + sizeof kMagic, body - sizeof kMagic - sizeof kTrailer};
  if (!in.Block(&journal->filecfg_name, kMostNameBytes)) return false;
  if (!in.Block(&journal->original, static_cast<size_t>(kMostBoardFileBytes))) return false;
  if (!in.Block(&journal->rebuilt, static_cast<size_t>(kMostBoardFileBytes))) return false;
  if (!in.Block(&journal->menu_path, kMostNameBytes)) return false;
  if (!IsPlainName(journal->filecfg_name)) return false;
  uint64_t entries = 0;
  if (!in.Length(&entries, 16) || entries > static_cast<uint64_t>(kBoardAreas)) return false;
  for (uint64_t k = 0; k < entries; ++k) {
    uint64_t old_area = 0, new_area = 0;
    if (!in.U64(&old_area) || !in.U64(&new_area)) return false;
    // An area of a board file, moved to a place among the first 200.
    if (old_area < 1 || old_area > static_cast<uint64_t>(kMostAreaRecords) || new_area < 1 ||
        new_area > static_cast<uint64_t>(kBoardAreas)) {
      return false;
    }
    journal->map.push_back({static_cast<int>(old_area), static_cast<int>(new_area)});
  }
  uint64_t files = 0;
  if (!in.Length(&files, 16)) return false;
  std::set<std::string> names;
  for (uint64_t f = 0; f < files; ++f) {
    JournalMenu file;
    if (!in.Block(&file.name, kMostNameBytes)) return false;
    // One plain name of the menu folder, and each file once.
    if (!IsPlainName(file.name) || !names.insert(file.name).second) return false;
    uint64_t spans = 0;
    if (!in.Length(&spans, kSpanHead)) return false;
    for (uint64_t r = 0; r < spans; ++r) {
      MenuSpan span;
      uint64_t index = 0;
      uint8_t where[2];
      if (!in.U64(&index) || !in.Bytes(where, sizeof where)) return false;
      // A record of a menu file, and bytes within it.
      if (index >= static_cast<uint64_t>(kMostMenuRecords)) return false;
      if (where[1] == 0 || where[0] + size_t{where[1]} > kMenuRecordSize) return false;
      span.record = static_cast<int64_t>(index);
      span.offset = where[0];
      span.before.resize(where[1]);
      span.after.resize(where[1]);
      if (!in.Bytes(span.before.data(), span.before.size())) return false;
      if (!in.Bytes(span.after.data(), span.after.size())) return false;
      // In the order of the file, each after the one before it, as the
      // commit makes them.
      if (!file.spans.empty() && span.FileOffset() < file.spans.back().FileEnd()) return false;
      file.spans.push_back(std::move(span));
    }
    journal->menus.push_back(std::move(file));
  }
  return in.left == 0;
}

}  // namespace

}  // namespace tambriel
