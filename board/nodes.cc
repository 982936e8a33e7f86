/*
 * Turns the TAMBRIEL_NODES setting into a list of node folders and proves each node's FILECFG.DAT
 * fit to be replaced along with the board's. LocateNodes returns no error of its own: what it
 * cannot find stays in the entry's lookup, and PlanNodeCopy turns that into a refusal later.
 * PlanNodeCopies and NodeCopiesNotLikeTheBoards share that one test, the first stopping at a
 * refusal, the second gathering them. The remaining functions match a recorded change with the
 * present setting by the folder names as they were written there.
 */
#include "board/nodes.h"

#include <set>
#include <utility>

#include "areadata/records.h"
#include "board/commit.h"
#include "board/proof.h"
#include "board/whole_file.h"
#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

// Takes off spaces and tabs at both ends and keeps those inside. Text of blanks alone gives an
// empty string, which LocateNodes passes over.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The file a name leads to, links followed; the name itself when it leads
// nowhere.
HostPath Real(Dos& dos, const HostPath& path) {
  Result<HostPath> real = dos.RealPath(path);
  return real.ok() ? *real : path;
}

// The refusal carries the DOS name of the file where there is one, else that of the folder:
// LocateNodes sets filecfg.dos only after the folder was found.
Status NodeRefused(const NodeFolder& node, const HostPath& path, std::string why) {
  return std::move(Status::Refused(Op::kFind, path)
                       .Named(node.filecfg.dos.empty() ? node.folder.dos : node.filecfg.dos)
                       .WithDetail("Node Folder " + node.named + ": " + std::move(why)));
}

// One node's copy, proved usable for a change from |board_bytes|.
Result<NodeCopy> PlanNodeCopy(Dos& dos, const NodeFolder& node,
                              const std::vector<uint8_t>& board_bytes) {
  // The folder is tested first because LocateNodes gives a missing folder's lookup to filecfg as
  // well; the other way round, the operator would be told of a missing file.
  if (!node.folder.ok()) {
    return NodeRefused(node, node.folder.lookup.host_path(), "The Folder Is Not There");
  }
  if (!node.filecfg.ok() || !node.filecfg.existed) {
    return NodeRefused(node, node.folder.host.Join("FILECFG.DAT"), "It Has No FILECFG.DAT");
  }
  NodeCopy copy;
  copy.folder = node.named;
  copy.name = node.filecfg.host.BaseName();
  // A link that leads nowhere is read as it is, and refused for it.
  TRY_ASSIGN(const FileInfo named, dos.LinkStat(node.filecfg.host));
  // LinkStat looks at the name itself, so a link is seen as one and the target becomes the file
  // behind it.
  copy.target = named.kind == FileKind::kLink ? Real(dos, node.filecfg.host) : node.filecfg.host;
  std::vector<uint8_t> bytes;
  Status read = ReadWholeFile(dos, copy.target, &bytes, kMostBoardFileBytes, &copy.seen);
  // LocateNodes saw the name there, but the file may have gone since. It is then refused in the
  // same words as one that never was.
  if (read.kind() == StatusKind::kDosError && read.error() == doserr::kFileNotFound) {
    return NodeRefused(node, copy.target, "It Has No FILECFG.DAT");
  }
  if (!read.ok()) {
    // The read's own reason: a folder or a FIFO in its place says what it
    // is, a file the run may not read is denied access.
    const std::string reason =
        !read.detail().empty() ? read.detail()
        : read.kind() != StatusKind::kDosError ? std::string("It Is Not A File")
        : read.error() == doserr::kAccessDenied
            ? std::string("Access Denied")
            : "Runtime Error " + std::to_string(read.error());
    return NodeRefused(node, copy.target, "Its FILECFG.DAT Cannot Be Read: " + reason);
  }
  // Length counts as well as content: one byte more at the end is a difference.
  if (bytes != board_bytes) {
    return NodeRefused(node, copy.target,
                       "Its FILECFG.DAT Differs From The Board's: It Is Left As It Is, "
                       "It May Hold An Edit");
  }
  // The commit replaces it in its folder, as it does the board's: the
  // file must take the write (a put-back may write it in place), and its
  // folder the new file and the exchange.
  if (!copy.seen.any_write_bit) {
    return NodeRefused(node, copy.target, "Its FILECFG.DAT Is Read-Only");
  }
  // A write bit may be meant for another user, so the file is opened for writing to learn whether
  // this run may. Nothing is written through it, and it is closed at once.
  Result<File> writable = dos.OpenNoFollow(copy.target, true);
  if (!writable.ok()) {
    return NodeRefused(node, copy.target, "Its FILECFG.DAT Cannot Be Written");
  }
  TRY(writable->Close());
  if (Status replaceable = dos.CheckDeletable(copy.target); !replaceable.ok()) {
    return NodeRefused(node, copy.target, "Its Folder May Not Be Written");
  }
  return copy;
}

}  // namespace

// Two sets of resolved paths, folders and files, keep out what was met before. Both start with the
// board's own, so an entry that names the board drops out like any other repeat. For this |where|
// must already hold the board folder and its FILECFG.DAT.
std::vector<NodeFolder> LocateNodes(Dos& dos, std::string_view setting, const Locations& where) {
  std::vector<NodeFolder> nodes;
  std::set<std::string> folders = {Real(dos, where.board_dir).str()};
  std::set<std::string> files;
  if (where.filecfg_dat.ok()) files.insert(Real(dos, where.filecfg_dat.host).str());
  size_t at = 0;
  // An |at| equal to the size is still a legal start and yields an empty entry. For "C:\N1;D:\N2",
  // 11 characters long, the entries end at 5 and 11, and |at| goes 0, 6, 12, which ends the loop.
  while (at <= setting.size()) {
    const size_t end = std::min(setting.find(';', at), setting.size());
    std::string named = Trimmed(setting.substr(at, end - at));
    at = end + 1;
    if (named.empty()) continue;
    NodeFolder node;
    node.named = named;
    node.folder.dos = DosPath(named);
    Result<Located> found = dos.Resolve(node.folder.dos, PathUse::kExisting);
    // A file in the folder's place resolves well enough, so it is turned into a path error here
    // and takes the same way as a folder that is missing.
    if (found.ok() && found->info.kind != FileKind::kDirectory) {
      found = Status(doserr::kPathNotFound, Op::kFind, found->path).Named(node.folder.dos);
    }
    // This comes before the test for repeats, so a missing folder listed twice is kept twice.
    if (!found.ok()) {
      node.folder.lookup = found.TakeStatus();
      node.folder.lookup.Named(node.folder.dos);
      node.filecfg.lookup = node.folder.lookup;
      nodes.push_back(std::move(node));
      continue;
    }
    node.folder.host = found->path;
    node.folder.existed = true;
    // The resolved path is compared, but folder.host keeps the path as found. The first entry
    // wins, and a later one leaves no trace in the list.
    if (!folders.insert(Real(dos, node.folder.host).str()).second) continue;
    const std::string& d = named;
    // |named| is not empty here, so front and back may be read. "C:\N1" gives "C:\N1\FILECFG.DAT",
    // "D:" gives "D:FILECFG.DAT", and "/n1" gives "/n1/FILECFG.DAT".
    const bool ends = d.back() == '\\' || d.back() == '/' || d.back() == ':';
    const bool host = d.front() == '/';
    node.filecfg.dos = DosPath(d + (ends ? "" : host ? "/" : "\\") + "FILECFG.DAT");
    Result<Located> file = dos.Find(node.folder.host, "filecfg.dat", PathUse::kCreate);
    // Success does not mean that the file is there, so |existed| is kept apart for PlanNodeCopy to
    // test.
    if (file.ok()) {
      node.filecfg.host = file->path;
      node.filecfg.existed = file->exists;
      // Two folders may lead to one file, which must not be planned twice. A file that is missing
      // is not entered, so each node without one stays in the list.
      if (file->exists && !files.insert(Real(dos, file->path).str()).second) continue;
    } else {
      node.filecfg.lookup = file.TakeStatus();
      node.filecfg.lookup.Named(node.filecfg.dos);
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// The first refusal is returned and the copies planned so far are dropped, so a caller gets all
// nodes or none. A board without nodes gives an empty list.
Result<std::vector<NodeCopy>> PlanNodeCopies(Dos& dos, const Locations& where,
                                             const std::vector<uint8_t>& board_bytes) {
  std::vector<NodeCopy> copies;
  for (const NodeFolder& node : where.nodes) {
    TRY_ASSIGN(NodeCopy copy, PlanNodeCopy(dos, node, board_bytes));
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::vector<Status> NodeCopiesNotLikeTheBoards(Dos& dos, const Locations& where,
                                               const std::vector<uint8_t>& board_bytes) {
  std::vector<Status> differing;
  for (const NodeFolder& node : where.nodes) {
    Result<NodeCopy> copy = PlanNodeCopy(dos, node, board_bytes);
    if (!copy.ok()) differing.push_back(copy.TakeStatus());
  }
  return differing;
}

// Unlike Real, this passes on the error when a link cannot be resolved: the put-back writes to the
// path it gets from here.
Result<HostPath> NodeCopyTarget(Dos& dos, const NodeFolder& node) {
  TRY_ASSIGN(const FileInfo named, dos.LinkStat(node.filecfg.host));
  if (named.kind != FileKind::kLink) return node.filecfg.host;
  return dos.RealPath(node.filecfg.host);
}

bool SameNodeFolder(std::string a, std::string b) { return SameMenuPath(std::move(a), std::move(b)); }

const NodeFolder* NodeNamed(const Locations& where, const std::string& named) {
  for (const NodeFolder& node : where.nodes) {
    if (SameNodeFolder(node.named, named)) return &node;
  }
  return nullptr;
}

Status SameNodes(const Locations& where, const BoardChange& change, const HostPath& record,
                 const DosPath& record_name) {
  // The count catches a node added to the setting since: a record of A and B against A, B and C is
  // 2 against 3. The order of the names does not matter.
  bool same = change.nodes.size() == where.nodes.size();
  for (const NodeCopy& copy : change.nodes) same = same && NodeNamed(where, copy.folder) != nullptr;
  if (same) return Status::Ok();
  std::string named;
  // Lists the record's folders, not the present ones, joined by ";" as the setting has them.
  for (const NodeCopy& copy : change.nodes) named += (named.empty() ? "" : ";") + copy.folder;
  return std::move(Status::Changed(Op::kRead, record)
                       .Named(record_name)
                       .WithDetail("TAMBRIEL_NODES Is Not What It Was: " +
                                   (named.empty() ? std::string("No Node Folders") : named))
                       .Blaming("TAMBRIEL_NODES"));
}

}  // namespace tambriel
