// What the renumbering does to the menu files, as data: the bytes of a
// record it rewrites (a span), and the records it reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "dos/paths.h"

namespace tambriel {

// The bytes of one side of a span: mostly a digit or two, or the rest of a
// text whose number changed its length.  Those of up to kInline bytes, nearly
// all of them, are kept in place: a board's plan holds one span for every
// rewritten entry of every menu, and an allocation each would cost more
// than the bytes.
class SpanBytes {
 public:
  static constexpr size_t kInline = 15;

  SpanBytes() = default;
  SpanBytes(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
  SpanBytes(const std::vector<uint8_t>& bytes) {  // NOLINT
    AssignBytes(bytes.data(), bytes.data() + bytes.size());
  }
  SpanBytes(const SpanBytes& other) { assign(other.begin(), other.end()); }
  SpanBytes(SpanBytes&& other) noexcept { Take(other); }
  SpanBytes& operator=(const SpanBytes& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  SpanBytes& operator=(SpanBytes&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~SpanBytes() { Free(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* data() { return size_ > kInline ? heap_ : inline_; }
  const uint8_t* data() const { return size_ > kInline ? heap_ : inline_; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  uint8_t operator[](size_t i) const { return data()[i]; }
  uint8_t front() const { return data()[0]; }
  uint8_t back() const { return data()[size_ - 1]; }

  template <typename It>
  void assign(It first, It last) {
    if constexpr (std::is_convertible_v<It, const uint8_t*>) {
      AssignBytes(first, last);
    } else {
      // Staged first: |first| may point into these very bytes.
      std::vector<uint8_t> bytes(first, last);
      Set(bytes.data(), bytes.size());
    }
  }
  void assign(size_t n, uint8_t value) {
    resize(n);
    std::fill_n(data(), n, value);
  }
  void push_back(uint8_t byte) {
    resize(size_ + 1u);
    data()[size_ - 1] = byte;
  }
  // New bytes are zero; the old ones are kept.
  void resize(size_t n) {
    if (n == size_) return;
    std::vector<uint8_t> bytes(begin(), end());
    bytes.resize(n);
    Set(bytes.data(), n);
  }

  bool operator==(const SpanBytes& other) const {
    return size_ == other.size_ && std::memcmp(data(), other.data(), size_) == 0;
  }
  friend void PrintTo(const SpanBytes& bytes, std::ostream* os) {
    *os << "{";
    for (size_t i = 0; i < bytes.size(); ++i) *os << (i ? ", " : "") << int{bytes[i]};
    *os << "}";
  }

 private:
  // Bytes that may be these very bytes (a span given a part of itself)
  // are staged first; others are taken as they are.
  void AssignBytes(const uint8_t* first, const uint8_t* last) {
    const size_t n = static_cast<size_t>(last - first);
    const uint8_t* own = data();
    const std::less<const uint8_t*> before;
    const bool overlaps = size_ > 0 && before(first, own + size_) && before(own, last);
    if (!overlaps) {
      Set(first, n);
      return;
    }
    std::vector<uint8_t> bytes(first, last);
    Set(bytes.data(), n);
  }

  // Holds exactly the |n| bytes at |from|, which must not be its own.
  void Set(const uint8_t* from, size_t n) {
    Free();
    if (n > kInline) {
      heap_ = new uint8_t[n];
      std::memcpy(heap_, from, n);
    } else {
      std::memcpy(inline_, from, std::min(n, kInline));
    }
    size_ = static_cast<uint16_t>(n);
  }
  void Free() {
    if (size_ > kInline) delete[] heap_;
    size_ = 0;
  }
  void Take(SpanBytes& other) {
    size_ = other.size_;
    if (size_ > kInline) {
      heap_ = other.heap_;
    } else {
      std::memcpy(inline_, other.inline_, size_);
    }
    other.size_ = 0;
  }

  union {
    uint8_t inline_[kInline] = {};
    uint8_t* heap_;
  };
  uint16_t size_ = 0;
};

// One rewritten record: the bytes from |offset| to |offset| plus their
// length, as the file holds them before the rebuild and after it.  A
// reference changes a few bytes of its record's text, and a span holds
// just those.
struct MenuSpan {
  int64_t record = 0;  // the record's number from 0
  uint8_t offset = 0;  // where in the record the span begins
  SpanBytes before;
  SpanBytes after;  // as long as |before|

  int64_t FileOffset() const {
    return record * static_cast<int64_t>(kMenuRecordSize) + offset;
  }
  int64_t FileEnd() const { return FileOffset() + static_cast<int64_t>(before.size()); }
  bool operator==(const MenuSpan&) const = default;
};

// The spans of a menu file packed one after the other, each as a journal
// writes it: its record (8 bytes, little-endian), its offset and length (a
// byte each), its before-bytes and its after-bytes.  A board's plan holds
// the spans of every menu until the commit, and so it holds them so.
class SpanList {
 public:
  static constexpr size_t kHead = 8 + 2;

  SpanList() = default;
  explicit SpanList(const std::vector<MenuSpan>& spans) {
    for (const MenuSpan& s : spans) Add(s);
  }
  // A copy holds the spans alone, in storage of their size.
  SpanList(const SpanList& other)
      : bytes_(other.bytes().begin(), other.bytes().end()),
        used_(other.used_),
        count_(other.count_) {}
  SpanList& operator=(const SpanList& other) {
    if (this != &other) *this = SpanList(other);
    return *this;
  }
  // What a list is moved from is left empty.
  SpanList(SpanList&& other) noexcept
      : bytes_(std::move(other.bytes_)),
        used_(std::exchange(other.used_, 0)),
        count_(std::exchange(other.count_, 0)) {}
  SpanList& operator=(SpanList&& other) noexcept {
    if (this != &other) {
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
      used_ = std::exchange(other.used_, 0);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }

  void Add(const MenuSpan& span) {
    Add(span.record, span.offset, span.before.data(), span.after.data(), span.before.size());
  }
  void Add(int64_t record, uint8_t offset, const uint8_t* before, const uint8_t* after, size_t n) {
    // The storage grows by doubling and is not cleared: a span is a few
    // bytes, and a plan adds one for most records of a board.
    const size_t need = kHead + 2 * n;
    if (bytes_.size() - used_ < need) bytes_.resize(std::max(2 * bytes_.size(), used_ + need));
    uint8_t* p = bytes_.data() + used_;
    const auto r = static_cast<uint64_t>(record);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(r >> (8 * i));
    p[8] = offset;
    p[9] = static_cast<uint8_t>(n);
    std::memcpy(p + kHead, before, n);
    std::memcpy(p + kHead + n, after, n);
    used_ += need;
    ++count_;
  }
  // Empties the list, keeping its storage for the next one.
  void Clear() {
    used_ = 0;
    count_ = 0;
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The packed bytes, as a journal holds them after a menu's span count.
  std::span<const uint8_t> bytes() const { return {bytes_.data(), used_}; }

  std::vector<MenuSpan> Spans() const {
    std::vector<MenuSpan> spans;
    SpansInto(spans);
    return spans;
  }
  // The same into |spans|, which keeps its storage from list to list.
  void SpansInto(std::vector<MenuSpan>& spans) const {
    spans.clear();
    spans.reserve(count_);
    for (size_t at = 0; at < used_;) {
      const uint8_t* p = bytes_.data() + at;
      uint64_t r = 0;
      for (int i = 0; i < 8; ++i) r |= uint64_t{p[i]} << (8 * i);
      const size_t n = p[9];
      MenuSpan span;
      span.record = static_cast<int64_t>(r);
      span.offset = p[8];
      span.before.assign(p + kHead, p + kHead + n);
      span.after.assign(p + kHead + n, p + kHead + 2 * n);
      spans.push_back(std::move(span));
      at += kHead + 2 * n;
    }
  }

 private:
  std::vector<uint8_t> bytes_;  // the spans, then storage not yet used
  size_t used_ = 0;
  size_t count_ = 0;
};

// The spans of one menu file, in record order.
struct MenuFileSpans {
  HostPath path;
  std::vector<MenuSpan> spans;
  bool operator==(const MenuFileSpans&) const = default;
};

// A record whose reference cannot be read: it goes to MENUS.ERR and the
// screen, and stays as it is.
struct MenuReport {
  int64_t record = 0;
  uint8_t type = 0;
  std::string text;  // EntryData as the log shows it
};

}  // namespace tambriel
