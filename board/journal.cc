#include "board/journal.h"

#include <cstdint>
#include <cstring>

#include "areadata/records.h"

namespace tambriel {

namespace {

// A new layout or checksum gets a new magic, so an older journal is never
// taken for a damaged one of this kind.
constexpr char kMagic[8] = {'T', 'M', 'B', 'J', 'R', 'N', 'L', '3'};
constexpr char kTrailer[8] = {'T', 'M', 'B', 'J', 'E', 'N', 'D', '1'};
constexpr size_t kChecksumBytes = 8;

// FNV-1a over 64-bit words, then the odd bytes: a journal holds megabytes
// of menu spans on a large board, and a byte at a time shows in the run.
uint64_t Checksum(const uint8_t* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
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
  bool Length(uint64_t* n, size_t unit) { return U64(n) && (unit == 0 || *n <= left / unit); }
};

}  // namespace

std::vector<uint8_t> EncodeJournal(const Journal& journal) {
  std::vector<uint8_t> out;
  size_t size = 64 + journal.filecfg_name.size() + journal.filecfg.size();
  for (const MenuFileSpans& file : journal.menus) {
    size += 16 + file.path.str().size();
    for (const MenuSpan& s : file.spans) size += 8 + 2 + 2 * s.before.size();
  }
  out.reserve(size);
  PutBytes(&out, kMagic, sizeof kMagic);
  PutString(&out, journal.filecfg_name);
  PutU64(&out, journal.filecfg.size());
  PutBytes(&out, journal.filecfg.data(), journal.filecfg.size());
  PutU64(&out, journal.menus.size());
  for (const MenuFileSpans& file : journal.menus) {
    PutString(&out, file.path.str());
    PutU64(&out, file.spans.size());
    for (const MenuSpan& s : file.spans) {
      PutU64(&out, static_cast<uint64_t>(s.record));
      const uint8_t where[2] = {s.offset, static_cast<uint8_t>(s.before.size())};
      PutBytes(&out, where, sizeof where);
      PutBytes(&out, s.before.data(), s.before.size());
      PutBytes(&out, s.after.data(), s.after.size());
    }
  }
  PutBytes(&out, kTrailer, sizeof kTrailer);
  PutU64(&out, Checksum(out.data(), out.size()));
  return out;
}

bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal) {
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
  uint64_t n = 0;
  if (!in.Length(&n, 1)) return false;
  journal->filecfg_name.resize(n);
  if (!in.Bytes(journal->filecfg_name.data(), n)) return false;
  if (!in.Length(&n, 1)) return false;
  journal->filecfg.resize(n);
  if (!in.Bytes(journal->filecfg.data(), n)) return false;
  uint64_t files = 0;
  if (!in.Length(&files, 16)) return false;
  for (uint64_t f = 0; f < files; ++f) {
    MenuFileSpans file;
    if (!in.Length(&n, 1)) return false;
    std::string path(n, '\0');
    if (!in.Bytes(path.data(), n)) return false;
    // A menu file is named by an absolute host path, written as one.
    if (path.empty() || path[0] != '/' || HostPath(path).str() != path) return false;
    file.path = HostPath(path);
    uint64_t spans = 0;
    if (!in.Length(&spans, 8 + 2)) return false;
    for (uint64_t r = 0; r < spans; ++r) {
      MenuSpan span;
      uint64_t index = 0;
      uint8_t where[2];
      if (!in.U64(&index) || !in.Bytes(where, sizeof where)) return false;
      // The bytes must lie within their record.
      if (where[0] + size_t{where[1]} > kMenuRecordSize) return false;
      // The record's end in the menu file must fit a file offset.
      if (index >= static_cast<uint64_t>(INT64_MAX) / kMenuRecordSize) return false;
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
  const std::string& name = journal->filecfg_name;
  return in.left == 0 && !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

}  // namespace tambriel
