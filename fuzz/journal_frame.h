// The frame of an encoded change, as board/change_codec.cc writes it: the
// magic, the first part's body, its end mark and the checksum of all before
// it, then the second part's body, its end mark and the checksum of all
// before it, the first part included.  With it a target frames any bytes,
// so that what the reader makes of them is tried past the checksums too.
// The magic and the marks are taken from the writer; the checksum is this
// copy of the writer's, and FrameAgrees() says whether the copy still
// agrees (a target whose copy does not fails on every input).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board_change.h"
#include "board/change_codec.h"

namespace fuzz_journal_frame {

// The bytes a part ends in: its mark, then the checksum.
constexpr size_t kMarkBytes = 8;
constexpr size_t kPartEnd = kMarkBytes + 8;

// The writer has two layouts, each with its magic: without node folders,
// and with them.
struct Frame {
  std::vector<uint8_t> magic, magic_with_nodes, first_end, second_end;
};

inline const Frame& TheFrame() {
  static const Frame frame = [] {
    tambriel::BoardChange c;
    c.filecfg.name = "F";
    c.filecfg.before = {0};
    int64_t first = 0;
    const std::vector<uint8_t> e = tambriel::EncodeChange(c, &first);
    const auto end = e.begin() + first;
    tambriel::NodeCopy node;
    node.folder = "C:\\NODE2";
    node.name = "FILECFG.DAT";
    c.nodes.push_back(node);
    const std::vector<uint8_t> n = tambriel::EncodeChange(c);
    return Frame{{e.begin(), e.begin() + 8},
                 {n.begin(), n.begin() + 8},
                 {end - kPartEnd, end - kPartEnd + kMarkBytes},
                 {e.end() - kPartEnd, e.end() - kPartEnd + kMarkBytes}};
  }();
  return frame;
}

inline uint64_t Checksum(const uint8_t* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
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

// Appends |mark| and the checksum of all of |out| with it.
inline void EndPart(std::vector<uint8_t>* out, const std::vector<uint8_t>& mark) {
  out->insert(out->end(), mark.begin(), mark.end());
  const uint64_t sum = Checksum(out->data(), out->size());
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(sum >> (8 * i)));
}

// The first part alone, its body in its frame: an undo record.
inline std::vector<uint8_t> FramedFirst(const std::vector<uint8_t>& first,
                                        bool with_nodes = false) {
  const Frame& f = TheFrame();
  std::vector<uint8_t> out = with_nodes ? f.magic_with_nodes : f.magic;
  out.insert(out.end(), first.begin(), first.end());
  EndPart(&out, f.first_end);
  return out;
}

// Both bodies in their frame: a journal.
inline std::vector<uint8_t> Framed(const std::vector<uint8_t>& first,
                                   const std::vector<uint8_t>& second, bool with_nodes = false) {
  std::vector<uint8_t> out = FramedFirst(first, with_nodes);
  out.insert(out.end(), second.begin(), second.end());
  EndPart(&out, TheFrame().second_end);
  return out;
}

// The two bodies of an encoding whose first part is |first_part| bytes.
struct Bodies {
  std::vector<uint8_t> first, second;
  bool with_nodes = false;  // in the layout with node folders
};
inline Bodies BodiesOf(const std::vector<uint8_t>& encoded, size_t first_part) {
  const auto mid = encoded.begin() + static_cast<long>(first_part);
  const std::vector<uint8_t>& nodes = TheFrame().magic_with_nodes;
  return {{encoded.begin() + 8, mid - kPartEnd},
          {mid, encoded.end() - kPartEnd},
          std::equal(nodes.begin(), nodes.end(), encoded.begin())};
}

// |bytes| framed afresh: a magic at the front is taken off, the first end
// mark there is (and the checksum after it) splits the bodies, and a
// second end mark with its checksum at the back is taken off.  Without a
// first end mark it is all the first body, and the second is empty.
inline std::vector<uint8_t> Reframed(std::vector<uint8_t> bytes) {
  const Frame& f = TheFrame();
  const bool with_nodes = bytes.size() >= 8 && std::equal(f.magic_with_nodes.begin(),
                                                          f.magic_with_nodes.end(), bytes.begin());
  if (with_nodes ||
      (bytes.size() >= 8 && std::equal(f.magic.begin(), f.magic.end(), bytes.begin()))) {
    bytes.erase(bytes.begin(), bytes.begin() + 8);
  }
  auto mark = std::search(bytes.begin(), bytes.end(), f.first_end.begin(), f.first_end.end());
  if (mark == bytes.end()) return Framed(bytes, {}, with_nodes);
  std::vector<uint8_t> first(bytes.begin(), mark);
  const size_t after = std::min<size_t>(static_cast<size_t>(bytes.end() - mark), kPartEnd);
  std::vector<uint8_t> second(mark + static_cast<long>(after), bytes.end());
  if (second.size() >= kPartEnd &&
      std::equal(f.second_end.begin(), f.second_end.end(), second.end() - kPartEnd)) {
    second.resize(second.size() - kPartEnd);
  }
  return Framed(first, second, with_nodes);
}

// The copy of the checksum still agrees with the writer's.
inline bool FrameAgrees() {
  tambriel::BoardChange c;
  c.filecfg.name = "FILECFG.DAT";
  c.filecfg.before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  c.filecfg.before_digest = tambriel::DigestOf(c.filecfg.before.data(), c.filecfg.before.size());
  c.menu_path = "C:\\BBS\\MENUS";
  c.map.push_back({3, 1});
  c.menu_names = {"MAIN.MNU"};
  tambriel::MenuChange m;
  m.name = "MAIN.MNU";
  const uint8_t before[2] = {1, 2}, after[2] = {3, 4};
  m.spans.Add(3, 5, before, after, 2);
  c.menus.push_back(std::move(m));
  int64_t first = 0;
  const std::vector<uint8_t> e = tambriel::EncodeChange(c, &first);
  const Bodies b = BodiesOf(e, static_cast<size_t>(first));
  const std::vector<uint8_t> undo(e.begin(), e.begin() + first);
  return Framed(b.first, b.second) == e && FramedFirst(b.first) == undo && Reframed(e) == e;
}

}  // namespace fuzz_journal_frame
