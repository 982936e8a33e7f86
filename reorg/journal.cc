/*
 * Builds the undo record of a commit and converts it to and from bytes. JournalFor keeps the whole
 * old FILECFG.DAT but only the changed span of each menu record. EncodeJournal writes these
 * between a magic and a trailer and ends with a checksum over everything before it. DecodeJournal
 * checks those three first and only then walks the fields with Reader, in the same order as they
 * were written. A change of layout must therefore be made in both functions.
 */
#include "reorg/journal.h"

#include <cstdint>
#include <cstring>

namespace {

// A new layout or checksum gets a new magic, so an older journal is never
// taken for a damaged one of this kind.
constexpr char kMagic[8] = {'T', 'M', 'B', 'J', 'R', 'N', 'L', '2'};
constexpr char kTrailer[8] = {'T', 'M', 'B', 'J', 'E', 'N', 'D', '1'};
constexpr size_t kChecksumBytes = 8;

// FNV-1a over 64-bit words, then the odd bytes: a journal holds megabytes
// of menu records on a large board, and a byte at a time shows in the run.
uint64_t Checksum(const uint8_t* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);  // the journal never leaves this host
    h ^= word;
    h *= 1099511628211ull;
    // Multiplying carries a difference only towards higher bits; the shift brings it back down to
    // the low ones.
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Lowest byte first whatever the host's byte order, as Reader::U64 expects: 258 is stored as 2, 1
// and six zeros.
void PutU64(std::vector<uint8_t>* out, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  out->insert(out->end(), b, b + 8);
}

void PutBytes(std::vector<uint8_t>* out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out->insert(out->end(), b, b + n);
}

void PutString(std::vector<uint8_t>* out, const std::string& s) {
  PutU64(out, s.size());
  PutBytes(out, s.data(), s.size());
}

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
  // Reads a count and refuses one the remaining bytes cannot hold at |unit| bytes each, before a
  // caller sizes a buffer by it. With 50 bytes left and a unit of 16, 3 passes and 4 fails.
  // Dividing avoids the overflow that *n * unit could give.
  bool Length(uint64_t* n, size_t unit) {
    return U64(n) && (unit == 0 || *n <= left / unit);
  }
};

}  // namespace

std::vector<uint8_t> EncodeJournal(const Journal& journal) {
  std::vector<uint8_t> out;
  // Six fixed 8-byte fields take 48 bytes, so 64 leaves some room. The sum only spares
  // reallocations; the output does not depend on it.
  size_t size = 64 + journal.filecfg_name.size() + journal.filecfg.size();
  for (const JournalMenuFile& file : journal.menus) {
    size += 16 + file.host_path.size();
    for (const JournalMenuRecord& r : file.records) size += 8 + 2 + r.bytes.size();
  }
  out.reserve(size);
  PutBytes(&out, kMagic, sizeof kMagic);
  PutString(&out, journal.filecfg_name);
  PutU64(&out, journal.filecfg.size());
  PutBytes(&out, journal.filecfg.data(), journal.filecfg.size());
  PutU64(&out, journal.menus.size());
  for (const JournalMenuFile& file : journal.menus) {
    PutString(&out, file.host_path);
    PutU64(&out, file.records.size());
    for (const JournalMenuRecord& r : file.records) {
      PutU64(&out, static_cast<uint64_t>(r.index));
      // Offset and length get one byte each, so this layout needs kMenuRecordSize to be at most
      // 255: a change may span the whole record.
      const uint8_t where[2] = {r.offset, static_cast<uint8_t>(r.bytes.size())};
      PutBytes(&out, where, sizeof where);
      PutBytes(&out, r.bytes.data(), r.bytes.size());
    }
  }
  PutBytes(&out, kTrailer, sizeof kTrailer);
  PutU64(&out, Checksum(out.data(), out.size()));
  return out;
}

// Fills |journal| while it reads, so after a false return it may hold part of the data and must
// not be used.
bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal) {
  *journal = Journal{};
  const size_t tail = sizeof kTrailer + kChecksumBytes;
  if (bytes.size() < sizeof kMagic + tail) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  // The length of all that the checksum covers, magic and trailer included.
  const size_t body = bytes.size() - kChecksumBytes;
  if (std::memcmp(bytes.data() + body - sizeof kTrailer, kTrailer, sizeof kTrailer) != 0)
    return false;
  Reader sum{bytes.data() + body, kChecksumBytes};
  uint64_t stored = 0;
  sum.U64(&stored);
  if (stored != Checksum(bytes.data(), body)) return false;

  Reader in{bytes.data() + sizeof kMagic, body - sizeof kMagic - sizeof kTrailer};
  uint64_t n = 0;
  if (!in.Length(&n, 1)) return false;
  journal->filecfg_name.resize(n);
  if (!in.Bytes(journal->filecfg_name.data(), n)) return false;
  if (!in.Length(&n, 1)) return false;
  journal->filecfg.resize(n);
  if (!in.Bytes(journal->filecfg.data(), n)) return false;
  uint64_t files = 0;
  // A menu file takes at least 16 bytes: the length of its path and its record count.
  if (!in.Length(&files, 16)) return false;
  for (uint64_t f = 0; f < files; ++f) {
    JournalMenuFile file;
    if (!in.Length(&n, 1)) return false;
    file.host_path.resize(n);
    if (!in.Bytes(file.host_path.data(), n)) return false;
    uint64_t records = 0;
    // A record takes at least 10 bytes: its index, then the offset and length bytes.
    if (!in.Length(&records, 8 + 2)) return false;
    for (uint64_t r = 0; r < records; ++r) {
      JournalMenuRecord rec;
      uint64_t index = 0;
      uint8_t where[2];
      if (!in.U64(&index) || !in.Bytes(where, sizeof where)) return false;
      // The bytes must lie within their record.
      if (where[0] + size_t{where[1]} > kMenuRecordSize) return false;
      rec.offset = where[0];
      rec.bytes.resize(where[1]);
      if (!in.Bytes(rec.bytes.data(), rec.bytes.size())) return false;
      // Its byte offset in the menu file must fit a file offset.
      if (index > static_cast<uint64_t>(INT64_MAX) / kMenuRecordSize) return false;
      rec.index = static_cast<int64_t>(index);
      file.records.push_back(rec);
    }
    journal->menus.push_back(std::move(file));
  }
  // The fields must use up the body exactly, and the name must be a single path component:
  // "FILECFG.DAT" passes, "../FILECFG.DAT" does not.
  const std::string& name = journal->filecfg_name;
  return in.left == 0 && !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

Journal JournalFor(const std::string& filecfg_name, const std::vector<uint8_t>& filecfg,
                   const MenuPlan& plan) {
  Journal j;
  j.filecfg_name = filecfg_name;
  j.filecfg = filecfg;
  for (const MenuFilePlan& file : plan.files) {
    if (file.changes.empty()) continue;
    JournalMenuFile jf;
    jf.host_path = file.host_path;
    for (const MenuChange& c : file.changes) {
      // From the first byte the rewrite changes to the last.
      size_t first = 0, end = kMenuRecordSize;
      while (first < end && c.before[first] == c.after[first]) ++first;
      while (end > first && c.before[end - 1] == c.after[end - 1]) --end;
      if (first == end) continue;
      // If before and after differ at bytes 10 and 14 only, first is 10 and end is 15, so five old
      // bytes are kept, including the equal ones between.
      JournalMenuRecord r;
      r.index = c.record;
      r.offset = static_cast<uint8_t>(first);
      r.bytes.assign(c.before.begin() + static_cast<long>(first),
                     c.before.begin() + static_cast<long>(end));
      jf.records.push_back(std::move(r));
    }
    j.menus.push_back(std::move(jf));
  }
  return j;
}
