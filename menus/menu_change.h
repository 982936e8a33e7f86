// What a change does to the menu files, as data: the bytes of the records
// it rewrites (spans), packed one after the other, and the records it
// reports and leaves alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "areadata/sha256.h"
#include "dos/disk.h"
#include "dos/dos.h"
#include "dos/paths.h"
#include "menus/renumber_map.h"

namespace tambriel {

// One span as the code that writes or proves it sees it: the bytes from
// |offset| of record |record| on, |size| of them, as the file holds them
// before the change and after it.  The bytes lie in the list it came from.
struct SpanView {
  int64_t record = 0;  // the record's number from 0
  uint8_t offset = 0;  // where in the record the span begins
  size_t size = 0;
  const uint8_t* before = nullptr;
  const uint8_t* after = nullptr;  // null in a list that holds before-bytes alone

  int64_t FileOffset() const {
    return record * static_cast<int64_t>(kMenuRecordSize) + offset;
  }
  int64_t FileEnd() const { return FileOffset() + static_cast<int64_t>(size); }
};

// The spans of one menu file, in file order, packed: each its record (8
// bytes, little-endian), its offset and length (a byte each), its
// before-bytes and, in a list of both sides, its after-bytes.  A board's
// change holds one span for nearly every rewritten entry of every menu,
// and an allocation each would cost more than the bytes.
class SpanList {
 public:
  static constexpr size_t kHead = 8 + 2;

  enum class Sides : uint8_t {
    kBoth,        // what a change writes: before and after
    kBeforeOnly,  // what an undo record keeps: the bytes to give back
  };

  explicit SpanList(Sides sides = Sides::kBoth) : sides_(sides) {}
  // A copy holds the spans alone, in storage of their size.
  SpanList(const SpanList& other)
      : bytes_(other.bytes().begin(), other.bytes().end()),
        used_(other.used_),
        count_(other.count_),
        sides_(other.sides_) {}
  SpanList& operator=(const SpanList& other) {
    if (this != &other) *this = SpanList(other);
    return *this;
  }
  // What a list is moved from is left empty.
  SpanList(SpanList&& other) noexcept
      : bytes_(std::move(other.bytes_)),
        used_(std::exchange(other.used_, 0)),
        count_(std::exchange(other.count_, 0)),
        sides_(other.sides_) {}
  SpanList& operator=(SpanList&& other) noexcept {
    if (this != &other) {
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
      used_ = std::exchange(other.used_, 0);
      count_ = std::exchange(other.count_, 0);
      sides_ = other.sides_;
    }
    return *this;
  }

  Sides sides() const { return sides_; }
  bool both_sides() const { return sides_ == Sides::kBoth; }

  // |after| is not read in a list of before-bytes alone.  Spans are added
  // in file order, none overlapping the one before it.
  void Add(int64_t record, uint8_t offset, const uint8_t* before, const uint8_t* after, size_t n) {
    // The storage grows by doubling and is not cleared: a span is a few
    // bytes, and a change adds one for most records of a board.
    const size_t need = kHead + (both_sides() ? 2 : 1) * n;
    if (bytes_.size() - used_ < need) bytes_.resize(std::max(2 * bytes_.size(), used_ + need));
    uint8_t* p = bytes_.data() + used_;
    const auto r = static_cast<uint64_t>(record);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(r >> (8 * i));
    p[8] = offset;
    p[9] = static_cast<uint8_t>(n);
    if (n > 0) {  // an empty span may come with no bytes at all
      std::memcpy(p + kHead, before, n);
      if (both_sides()) std::memcpy(p + kHead + n, after, n);
    }
    used_ += need;
    ++count_;
  }
  void Add(const SpanView& span) {
    Add(span.record, span.offset, span.before, span.after, span.size);
  }
  // Empties the list, keeping its storage for the next one.
  void Clear() {
    used_ = 0;
    count_ = 0;
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The packed bytes.
  std::span<const uint8_t> bytes() const { return {bytes_.data(), used_}; }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SpanView;
    using difference_type = std::ptrdiff_t;
    using pointer = const SpanView*;
    using reference = const SpanView&;

    Iterator() = default;
    const SpanView& operator*() const { return view_; }
    const SpanView* operator->() const { return &view_; }
    Iterator& operator++() {
      at_ += kHead + (both_ ? 2 : 1) * view_.size;
      Read();
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void Read();
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool both_ = true;
    SpanView view_;
    friend class SpanList;
  };

  Iterator begin() const;
  Iterator end() const;
  // The first and the last span; the list must not be empty.
  SpanView front() const { return *begin(); }
  SpanView back() const;

  bool operator==(const SpanList& other) const {
    return sides_ == other.sides_ && count_ == other.count_ &&
           std::equal(bytes().begin(), bytes().end(), other.bytes().begin(), other.bytes().end());
  }

 private:
  std::vector<uint8_t> bytes_;  // the spans, then storage not yet used
  size_t used_ = 0;
  size_t count_ = 0;
  Sides sides_ = Sides::kBoth;
};

// A file's size and SHA-256 digest: what it holds, in 40 bytes.
struct FileDigest {
  int64_t size = -1;  // -1: not taken
  Sha256Digest sha{};

  bool taken() const { return size >= 0; }
  bool operator==(const FileDigest&) const = default;
};
FileDigest DigestOf(const uint8_t* bytes, size_t n);

// A record whose reference cannot be read, or names an area that is not
// there to be renumbered: it goes to MENUS.ERR and the screen, and stays as
// it is.
struct ReportView {
  int64_t record = 0;
  uint8_t type = 0;
  std::string_view text;  // EntryData as the log shows it
  ReportReason reason = ReportReason::kUnreadable;
  int area = 0;  // the area the reference names, for the reasons that have one
};

// The reported records of one menu file, in record order, packed: each
// its record (4 bytes), its type and its reason (a byte each), the area
// (2 bytes), its text's length (a byte), then the text.  A board of many
// bad references reports hundreds of thousands.
class ReportList {
 public:
  void Add(int64_t record, uint8_t type, std::string_view text,
           ReportReason reason = ReportReason::kUnreadable, int area = 0);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The reports in order.
  template <class F>
  void ForEach(F&& each) const {
    for (size_t at = 0; at < bytes_.size();) {
      const uint8_t* p = bytes_.data() + at;
      const uint32_t record = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24;
      const size_t n = p[8];
      each(ReportView{record, p[4], {reinterpret_cast<const char*>(p + kHead), n},
                      static_cast<ReportReason>(p[5]), p[6] | p[7] << 8});
      at += kHead + n;
    }
  }
  std::vector<int64_t> Records() const;

 private:
  static constexpr size_t kHead = 9;
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// One menu file of a change: the file, what it holds before the change and
// after it, and its spans (none for a menu the change leaves as it is).
struct MenuChange {
  std::string name;  // in the menu folder, as its listing gives it
  HostPath path;     // the file the name resolved to (a link's target)
  FileInfo seen;     // the file as it was read for the change
  FileDigest before, after;
  // The whole file as the commit's proof read it, where a write need not
  // show in the file's times (Disk::TimesShowEveryWrite); not kept by the
  // encoding.
  FileDigest proved;
  SpanList spans;
  // The records reported and left alone.
  ReportList reports;
  // The file as the plan opened it, kept open for the commit when it has
  // spans and the run may hold that many files open; else none.
  std::shared_ptr<File> held;
};

}  // namespace tambriel
