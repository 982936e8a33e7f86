// DOSBox's configuration as the source of a board's drives: the mount
// lines of [autoexec] read as DOSBox runs them, the errors that name the
// file and the line, and which file is read.
#include "driver/dosbox_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_error.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Call;
using tambriel::test::FailsWith;
using tambriel::test::FakeDisk;
using tambriel::test::IsOk;

namespace {

// ------------------------------------------------------------ parsing

const HostPath kFile("/home/op/.dosbox/dosbox-0.74-3.conf");

// The host as the parsing cases see it.
const std::set<std::string> kFolders = {"/dos/c",           "/dos/d",   "/dos/c with space",
                                        "/dos/two  spaces", "/dos/q>x", "/home/op",
                                        "/home/op/dosc"};
const std::set<std::string> kFiles = {"/dos/afile"};

// The lookup compares the exact text: "/dos/c/" would be missing here, so a trailing slash has to
// be gone before the parser asks. What is in neither set counts as missing.
FileKind KindOf(const HostPath& path) {
  if (kFolders.count(path.str())) return FileKind::kDirectory;
  if (kFiles.count(path.str())) return FileKind::kRegular;
  return FileKind::kMissing;
}

// HOME is itself one of kFolders, so a bare ~ leads to a folder that exists.
const Environment kHome{{"HOME=/home/op", "QUICK=C:\\BBS"}};

DosboxConfig Parse(const std::string& text, const Environment& env = kHome) {
  return ParseDosboxConfig(text, kFile, env, KindOf);
}

// A drive as the cases write it: "/dos/c @2" for a folder from line 2,
// "@5 Is A CD-ROM" for the error of line 5 (its detail without the drive,
// the file and the advice, which every one of them must have).
std::map<char, std::string> Described(const DosboxConfig& config) {
  // Keyed by letter, so the order in which the file mounts its drives does not show. The cases can
  // list their expected drives in any order.
  std::map<char, std::string> out;
  for (const auto& [letter, d] : config.drives) {
    std::string& s = out[letter];
    // Expected strings carry no file, so a drive that names another file than its configuration
    // gets a prefix that makes the comparison fail.
    if (d.file != config.file) s += "(file " + d.file.str() + ") ";
    if (d.ok()) {
      s.append(d.folder.str()).append(" @").append(std::to_string(d.line));
      continue;
    }
    s.append("@").append(std::to_string(d.line)).append(" ");
    const std::string head = std::string("Drive ") + letter + ": ";
    const std::string tail = " In " + config.file.str() + " Line " + std::to_string(d.line) +
                             ": Set TAMBRIEL_DRIVE_" + letter;
    const std::string& detail = d.status.detail();
    // The size is tested first: it keeps the subtraction in the tail's compare from wrapping below
    // zero, and keeps head and tail from sharing characters. It also asks for at least one
    // character of reason between them.
    if (detail.size() > head.size() + tail.size() && detail.rfind(head, 0) == 0 &&
        detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0) {
      s += detail.substr(head.size(), detail.size() - head.size() - tail.size());
    } else {
      // A detail of another shape is shown whole. No case expects "(detail)", so the comparison
      // fails and prints what was really said.
      s += "(detail) " + detail;
    }
    // The same for the status behind the detail: an unusable drive must be kPathNotFound from
    // kFind, with no host path and no folder. Anything else is appended, so that each error case
    // checks these four without saying so.
    if (d.status.error() != doserr::kPathNotFound || d.status.op() != Op::kFind ||
        !d.status.host_path().empty() || !d.folder.empty()) {
      s += " (status " + tambriel::test::StatusText(d.status) + ", folder " + d.folder.str() + ")";
    }
  }
  return out;
}

// One configuration text and the whole set of drives it must give. An empty map means that the
// text names no drive at all, which differs from a drive recorded with an error.
struct ParseCase {
  const char* what;
  std::string text;
  std::map<char, std::string> drives;
};

void ExpectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The maps are compared whole, so a drive too many fails as surely as one that is missing.
    EXPECT_EQ(Described(Parse(c.text)), c.drives) << c.text;
  }
}

TEST(DosboxConfigParse, TheFullMessageNamesTheDriveTheFileAndTheLine) {
  std::string text =
      "[sdl]\noutput=surface\n\n[cpu]\ncycles=auto\n\n[autoexec]\n"
      "# Lines in this section will be run at startup.\n"
      "@echo off\nmount c /dos/c\n\nmount d /dos/d -t cdrom\nc:\n";
  const DosboxConfig config = Parse(text);
  ASSERT_EQ(config.drives.size(), 2u);
  // Find takes the letter in either case, 'd' here and 'C' below, and gives null for a drive the
  // file does not mention. The null checks are ASSERTs because the pointer is used right after.
  const DosboxDrive* d = config.Find('d');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status.detail(),
            "Drive D: Is A CD-ROM In /home/op/.dosbox/dosbox-0.74-3.conf Line 12: "
            "Set TAMBRIEL_DRIVE_D");
  EXPECT_TRUE(FailsWith(d->status, doserr::kPathNotFound, Op::kFind));
  EXPECT_TRUE(d->status.host_path().empty());
  EXPECT_TRUE(d->folder.empty());
  EXPECT_EQ(d->file, kFile);
  EXPECT_EQ(d->line, 12);
  // The other drive is not held up by it.
  const DosboxDrive* c = config.Find('C');
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(IsOk(c->status));
  EXPECT_EQ(c->folder, HostPath("/dos/c"));
  EXPECT_EQ(c->file, kFile);
  EXPECT_EQ(c->line, 10);
  EXPECT_EQ(config.file, kFile);
  EXPECT_EQ(config.Find('E'), nullptr);
}

TEST(DosboxConfigParse, SectionsDecideWhichLinesRun) {
  ExpectParses({
      {"one mount", "[autoexec]\nmount c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"no autoexec section", "[sdl]\noutput=surface\n[mixer]\nnosound=true\n", {}},
      {"an empty file", "", {}},
      {"an empty autoexec", "[autoexec]\n", {}},
      // DOSBox runs [autoexec] alone.
      {"a mount under [sdl]",
       "[sdl]\nmount c /dos/c\n[autoexec]\nmount d /dos/d\n",
       {{'D', "/dos/d @4"}}},
      {"a mount before any section", "mount c /dos/c\n[autoexec]\n", {}},
      {"sections before and after",
       "[sdl]\nfullscreen=false\n\n[autoexec]\nmount c /dos/c\n[cpu]\nmount d /dos/d\n",
       {{'C', "/dos/c @5"}}},
      {"the name in any case",
       "[AutoExec]\nmount c /dos/c\n[AUTOEXEC]\nmount d /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @4"}}},
      {"text after the ]", "[autoexec] # mounts\nmount c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"an indented header", "  [autoexec]\nmount c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"autoexec twice, both run in order",
       "[autoexec]\nmount c /dos/c\n[dos]\nxms=true\n[autoexec]\nmount d /dos/d\nmount c /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @6"}}},
      // A name DOSBox 0.74 does not know leaves the section as it was.
      {"spaces in the name are another name", "[cpu]\n[ autoexec ]\nmount c /dos/c\n", {}},
      {"a [ without ] changes nothing",
       "[autoexec]\n[dos\nmount c /dos/c\n[cpu\nmount d /dos/d\n",
       {{'C', "/dos/c @3"}, {'D', "/dos/d @5"}}},
      {"an unknown section after another is not autoexec", "[cpu]\n[foo]\nmount c /dos/c\n", {}},
      // 0.74 runs it, a DOSBox that knows [foo] does not.
      {"an unknown section after autoexec",
       "[autoexec]\nmount c /dos/c\n[foo]\nmount d /dos/d\n[bar]\nmount e /dos/d\n",
       {{'C', "/dos/c @2"},
        {'D', "@4 Is Mounted Under [foo]"},
        {'E', "@6 Is Mounted Under [bar]"}}},
      {"a known section ends the doubt",
       "[autoexec]\n[foo]\n[autoexec]\nmount c /dos/c\n",
       {{'C', "/dos/c @4"}}},
      {"a drive mounted before [foo] stays",
       "[autoexec]\nmount c /dos/c\n[foo]\nmount c /dos/d\n",
       {{'C', "/dos/c @2"}}},
  });
}

// A line counts as a mount by its command word. "mounted" and "xmount" are other commands, "echo
// mount" prints, and c:\bbs\mount is a program of the board's own, unlike the one on Z:. Lines
// that start with # or % are comments of the configuration file itself.
TEST(DosboxConfigParse, CommentsAndOtherCommandsAreNotMounts) {
  ExpectParses({
      {"conf comments", "[autoexec]\n# mount c /dos/c\n   # mount d /dos/d\n%mount e /dos/c\n", {}},
      {"rem and labels",
       "[autoexec]\nrem mount c /dos/c\nREM mount d /dos/d\nRem\tmount e /dos/c\n"
       ":: mount f /dos/c\n:mount g /dos/c\n@rem mount h /dos/c\n",
       {}},
      {"commands that mount nothing",
       "[autoexec]\n@echo off\necho mount c /dos/c\nC:\ncd BBS\ncd \\\nset MOUNT=x\n"
       "mounted c /dos/c\nxmount d /dos/d\nc:\\bbs\\mount e /dos/c\n",
       {}},
      {"a mount after them counts",
       "[autoexec]\n@echo off\nc:\ncd bbs\nmount c /dos/c\ncall bbs\n",
       {{'C', "/dos/c @5"}}},
      {"blank lines and comments count as lines",
       "\n# top\n[autoexec]\n\n# a\n\nmount c /dos/c\n",
       {{'C', "/dos/c @7"}}},
      {"comments after the folder are ignored words",
       "[autoexec]\nmount c /dos/c # the board\n",
       {{'C', "/dos/c @2"}}},
  });
}

// The command may carry an @, its .com ending or its Z: path, and the drive may have one colon
// after it. Two colons, a colon in front, two letters or a digit name no drive, and then nothing
// is recorded, not even an error.
TEST(DosboxConfigParse, CommandAndDriveInAnyCaseAndForm) {
  // Blanks before the command may be tabs, but between words a tab does not separate. So
  // "c\t/dos/c" is one word and no drive, and "-t\tcdrom" is one unknown option rather than a
  // type, which leaves C a plain folder.
  ExpectParses({
      {"MOUNT c", "[autoexec]\nMOUNT c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"Mount C", "[autoexec]\nMount C /dos/c\n", {{'C', "/dos/c @2"}}},
      {"mount C:", "[autoexec]\nmount C: /dos/c\n", {{'C', "/dos/c @2"}}},
      {"mount d:", "[autoexec]\nmount d: /dos/d\n", {{'D', "/dos/d @2"}}},
      {"@mount",
       "[autoexec]\n@mount c /dos/c\n@ mount d /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @3"}}},
      {"the program's own names",
       "[autoexec]\nz:\\mount.com c /dos/c\nZ:\\MOUNT d /dos/d\n"
       "mount.com e /dos/c\nMOUNT.COM f /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @3"}, {'E', "/dos/c @4"}, {'F', "/dos/d @5"}}},
      {"leading and trailing blanks", "[autoexec]\n \t mount c /dos/c \t\n", {{'C', "/dos/c @2"}}},
      {"several spaces between words", "[autoexec]\nmount  c   /dos/c  \n", {{'C', "/dos/c @2"}}},
      {"every letter but Z",
       "[autoexec]\nmount a /dos/c\nmount y /dos/d\nmount z /dos/c\n",
       {{'A', "/dos/c @2"}, {'Y', "/dos/d @3"}}},
      // DOSBox shows its usage and mounts nothing.
      {"not a drive",
       "[autoexec]\nmount cd /dos/c\nmount 1 /dos/c\nmount c:: /dos/c\nmount :c /dos/c\n",
       {}},
      {"no folder", "[autoexec]\nmount c\nmount\n", {}},
      // DOSBox's programs split their words at spaces alone: a tab is part
      // of a word.
      {"a tab after the command", "[autoexec]\nmount\tc /dos/c\n", {}},
      {"a tab between the words", "[autoexec]\nmount c\t/dos/c\n", {}},
      {"a tab inside an option", "[autoexec]\nmount c /dos/c -t\tcdrom\n", {{'C', "/dos/c @2"}}},
  });
}

// A quote that opens a word runs to the next quote and ends the word there, so what follows, such
// as /sub, is not part of the folder. Inside a word a quote is an ordinary character and the space
// still splits: /dos/"c with space" gives the folder /dos/"c.
TEST(DosboxConfigParse, FoldersQuotedAndWithHome) {
  // A ~ at the start is replaced by HOME even inside quotes, and it must stand alone or before a
  // slash. With a name after it, the drive is an error that gives the name up to the slash:
  // ~root/dos is in ~root's home.
  ExpectParses({
      {"quoted with a space",
       "[autoexec]\nmount d \"/dos/c with space\"\n",
       {{'D', "/dos/c with space @2"}}},
      {"quoted with two spaces",
       "[autoexec]\nmount d \"/dos/two  spaces\" -label BBS\n",
       {{'D', "/dos/two  spaces @2"}}},
      {"a quoted drive", "[autoexec]\nmount \"c\" /dos/c\n", {{'C', "/dos/c @2"}}},
      {"the quote ends the word",
       "[autoexec]\nmount d \"/dos/c with space\"/sub\n",
       {{'D', "/dos/c with space @2"}}},
      {"an unclosed quote runs to the end",
       "[autoexec]\nmount d \"/dos/c with space\n",
       {{'D', "/dos/c with space @2"}}},
      {"a quote inside a word is kept",
       "[autoexec]\nmount d /dos/\"c with space\"\n",
       {{'D', "@2 /dos/\"c Is Not There"}}},
      {"a trailing slash", "[autoexec]\nmount c /dos/c/\n", {{'C', "/dos/c @2"}}},
      {"~ alone", "[autoexec]\nmount c ~\n", {{'C', "/home/op @2"}}},
      {"~/ and a folder", "[autoexec]\nmount c ~/dosc\n", {{'C', "/home/op/dosc @2"}}},
      {"~ in quotes", "[autoexec]\nmount c \"~/dosc\"\n", {{'C', "/home/op/dosc @2"}}},
      {"~ and a missing folder",
       "[autoexec]\nmount c ~/gone\n",
       {{'C', "@2 /home/op/gone Is Not There"}}},
      {"another user's home",
       "[autoexec]\nmount c ~root/dos\nmount d ~sysop\n",
       {{'C', "@2 Is In ~root's Home"}, {'D', "@3 Is In ~sysop's Home"}}},
      {"~ inside the path is a name",
       "[autoexec]\nmount c /dos/~c\n",
       {{'C', "@2 /dos/~c Is Not There"}}},
  });
}

TEST(DosboxConfigParse, HomeComesFromTheEnvironment) {
  const std::string text = "[autoexec]\nmount c ~/dosc\nmount d /dos/d\n";
  // HOME is joined with the rest before the folder is looked up: /dos and ~/dosc give /dos/dosc,
  // which is not in kFolders.
  EXPECT_EQ(Described(Parse(text, Environment{{"HOME=/dos"}})),
            (std::map<char, std::string>{{'C', "@2 /dos/dosc Is Not There"}, {'D', "/dos/d @3"}}));
  EXPECT_EQ(Described(Parse("[autoexec]\nmount c ~\n", Environment{{"HOME=/dos/c/"}})),
            (std::map<char, std::string>{{'C', "/dos/c @2"}}));
  // Four ways of having no usable HOME: absent, empty, relative, and spelt in lower case, since
  // the names of host variables are case-sensitive. All must give the same message.
  for (const Environment& env : {Environment{}, Environment{{"HOME="}}, Environment{{"HOME=op"}},
                                 Environment{{"home=/home/op"}}}) {
    SCOPED_TRACE(::testing::PrintToString(env.entries));
    EXPECT_EQ(Described(Parse(text, env)),
              (std::map<char, std::string>{{'C', "@2 Starts With ~ But HOME Is Not Set"},
                                           {'D', "/dos/d @3"}}));
  }
}

// -t, -freesize and -size are taken out together with their value, wherever they stand. Were the
// value left behind, "mount c -freesize 100 /dos/c" would take 100 for the folder.
TEST(DosboxConfigParse, OptionsAreTakenOrIgnoredAsDosboxDoes) {
  // Other options are not taken out, so their place matters. After the folder they are surplus
  // words and change nothing; right after the drive they land where the folder is read, and the
  // error quotes the option found there.
  ExpectParses({
      {"-t dir after", "[autoexec]\nmount c /dos/c -t dir\n", {{'C', "/dos/c @2"}}},
      {"-t dir before the drive", "[autoexec]\nmount -t dir c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"-T in upper case", "[autoexec]\nmount -T dir c /dos/c\n", {{'C', "/dos/c @2"}}},
      {"-t with no value", "[autoexec]\nmount c /dos/c -t\n", {{'C', "/dos/c @2"}}},
      {"-label and -freesize after",
       "[autoexec]\nmount c /dos/c -label BBS -freesize 100\nmount d /dos/d -LABEL x\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @3"}}},
      {"-freesize and -size before the folder",
       "[autoexec]\nmount c -freesize 100 /dos/c\nmount d -size 512,127,16513,1700 /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @3"}}},
      {"CD-ROM options after",
       "[autoexec]\nmount c /dos/c -ioctl -usecd 0 -aspi\n",
       {{'C', "/dos/c @2"}}},
      {"options unknown after",
       "[autoexec]\nmount c /dos/c -ro -nocachedir -q\n",
       {{'C', "/dos/c @2"}}},
      // DOSBox 0.74 takes these for the folder.
      {"-label before the folder",
       "[autoexec]\nmount c -label BBS /dos/c\n",
       {{'C', "@2 Has -label Where Its Folder Should Be"}}},
      {"-ioctl before the folder",
       "[autoexec]\nmount c -ioctl /dos/c\n",
       {{'C', "@2 Has -ioctl Where Its Folder Should Be"}}},
  });
}

// The type is judged before the folder is looked up: /dos/gone -t cdrom is reported as a CD-ROM,
// not as a missing folder. "cdrom" is known in either case, while "DIR" is not taken for "dir" and
// is quoted back as it was written.
TEST(DosboxConfigParse, DrivesThatAreNoFolderAreErrors) {
  // An image's path is not looked up either: /dos/hd.img is in neither set of the fake host, yet
  // the drive reads "Is Mounted From An Image". A relative path is quoted as written, with no
  // attempt to resolve it, and %T% as a type is reported as a type, not as a variable.
  ExpectParses({
      {"cdrom", "[autoexec]\nmount d /dos/d -t cdrom\n", {{'D', "@2 Is A CD-ROM"}}},
      {"cdrom before the drive",
       "[autoexec]\nmount -t cdrom d /dos/d\n",
       {{'D', "@2 Is A CD-ROM"}}},
      {"CDROM", "[autoexec]\nmount d /dos/d -t CDROM\n", {{'D', "@2 Is A CD-ROM"}}},
      {"cdrom of a missing folder",
       "[autoexec]\nmount d /dos/gone -t cdrom\n",
       {{'D', "@2 Is A CD-ROM"}}},
      {"floppy", "[autoexec]\nmount a /dos/c -t floppy\n", {{'A', "@2 Is A Floppy Drive"}}},
      {"iso", "[autoexec]\nmount d /dos/cd.iso -t iso\n", {{'D', "@2 Is A CD-ROM Image"}}},
      {"overlay", "[autoexec]\nmount c /dos/c -t overlay\n", {{'C', "@2 Is An Overlay"}}},
      // 0.74 refuses "DIR"; another DOSBox may not.
      {"a type in upper case",
       "[autoexec]\nmount c /dos/c -t DIR\n",
       {{'C', "@2 Has Mount Type DIR"}}},
      {"a type nobody knows",
       "[autoexec]\nmount c /dos/c -t hdd\n",
       {{'C', "@2 Has Mount Type hdd"}}},
      {"imgmount",
       "[autoexec]\nimgmount d /dos/cd.iso -t iso\nIMGMOUNT C /dos/hd.img\n",
       {{'C', "@3 Is Mounted From An Image"}, {'D', "@2 Is Mounted From An Image"}}},
      {"imgmount by its full name",
       "[autoexec]\nZ:\\IMGMOUNT.COM c /dos/hd.img -size 512,63,16,142\n",
       {{'C', "@2 Is Mounted From An Image"}}},
      {"relative",
       "[autoexec]\nmount c dosc\nmount d ./d\nmount e ../dos/c\n",
       {{'C', "@2 dosc Is A Relative Path"},
        {'D', "@3 ./d Is A Relative Path"},
        {'E', "@4 ../dos/c Is A Relative Path"}}},
      {"a DOS variable",
       "[autoexec]\nmount c /dos/%BBS%\nmount d /dos/d -t %T%\n",
       {{'C', "@2 Uses A DOS Variable"}, {'D', "@3 Has Mount Type %T%"}}},
      {"a variable for the drive names none", "[autoexec]\nmount %d% /dos/c\n", {}},
      {"a missing folder", "[autoexec]\nmount c /dos/gone\n", {{'C', "@2 /dos/gone Is Not There"}}},
      {"a file", "[autoexec]\nmount c /dos/afile\n", {{'C', "@2 /dos/afile Is Not A Folder"}}},
      {"one bad drive leaves the others",
       "[autoexec]\nmount c /dos/c\nmount d /dos/d -t cdrom\nmount e dosc\nmount f /dos/d\n",
       {{'C', "/dos/c @2"},
        {'D', "@3 Is A CD-ROM"},
        {'E', "@4 dosc Is A Relative Path"},
        {'F', "/dos/d @5"}}},
  });
}

// What matters is whether DOSBox would hold the letter, not whether the drive can be used here. A
// CD-ROM, an image or a relative folder holds it, so a later mount of that letter is refused and
// the error stays. A missing folder or a plain file holds nothing, so a later mount replaces it,
// be it a success or another failure.
TEST(DosboxConfigParse, RepeatsAndUnmountsAsDosboxRunsThem) {
  ExpectParses({
      // DOSBox refuses to mount a drive that is mounted: the first stays.
      {"a second mount is refused",
       "[autoexec]\nmount c /dos/c\nmount c /dos/d\n",
       {{'C', "/dos/c @2"}}},
      {"a CD-ROM stays a CD-ROM",
       "[autoexec]\nmount d /dos/d -t cdrom\nmount d /dos/d\n",
       {{'D', "@2 Is A CD-ROM"}}},
      {"a folder stays against a CD-ROM",
       "[autoexec]\nmount d /dos/d\nmount d /dos/d -t cdrom\n",
       {{'D', "/dos/d @2"}}},
      {"a relative one stays",
       "[autoexec]\nmount c dosc\nmount c /dos/c\n",
       {{'C', "@2 dosc Is A Relative Path"}}},
      {"an image stays",
       "[autoexec]\nimgmount c /dos/hd.img\nmount c /dos/c\n",
       {{'C', "@2 Is Mounted From An Image"}}},
      // A failed mount mounts nothing: the next one counts.
      {"a missing folder, then one that is there",
       "[autoexec]\nmount c /dos/gone\nmount c /dos/c\n",
       {{'C', "/dos/c @3"}}},
      {"a file, then a folder",
       "[autoexec]\nmount c /dos/afile\nmount c /dos/c\n",
       {{'C', "/dos/c @3"}}},
      {"the last failure is told",
       "[autoexec]\nmount c /dos/gone\nmount c /dos/afile\n",
       {{'C', "@3 /dos/afile Is Not A Folder"}}},
      {"unmount, then mount again",
       "[autoexec]\nmount c /dos/c\nmount -u c\nmount c /dos/d\n",
       {{'C', "/dos/d @4"}}},
      {"unmount a CD-ROM, then a folder",
       "[autoexec]\nmount d /dos/d -t cdrom\nmount -u d\nmount d /dos/d\n",
       {{'D', "/dos/d @4"}}},
      {"unmounted at the end",
       "[autoexec]\nmount c /dos/c\nc:\nmount -u c\n",
       {{'C', "@4 Is Unmounted"}}},
      {"-u in any form",
       "[autoexec]\nmount c /dos/c\nmount d /dos/d\nmount e /dos/d\n"
       "mount -u c:\nMOUNT -U D\nmount e -u e\n",
       {{'C', "@5 Is Unmounted"}, {'D', "@6 Is Unmounted"}, {'E', "@7 Is Unmounted"}}},
      {"-u before other options",
       "[autoexec]\nmount c /dos/c\nmount -t cdrom -u c\n",
       {{'C', "@3 Is Unmounted"}}},
      {"imgmount -u",
       "[autoexec]\nmount c /dos/c\nimgmount -u c\nmount c /dos/d\n",
       {{'C', "/dos/d @4"}}},
      {"unmount of a drive never mounted", "[autoexec]\nmount -u c\nmount -u d\n", {}},
      {"unmount keeps a failed mount's reason",
       "[autoexec]\nmount c /dos/gone\nmount -u c\n",
       {{'C', "@2 /dos/gone Is Not There"}}},
      {"-u with no drive", "[autoexec]\nmount c /dos/c\nmount -u\n", {{'C', "/dos/c @2"}}},
      {"Z: is DOSBox's own", "[autoexec]\nmount z /dos/c\nmount -u z\n", {}},
      // Staging lays an overlay over a mounted drive.
      {"an overlay over a folder",
       "[autoexec]\nmount c /dos/c\nmount c /dos/d -t overlay\n",
       {{'C', "@3 Is An Overlay"}}},
  });
}

// Redirections are cut from the line, target included, before it is split into words: "mount > nul
// c /dos/c" becomes "mount c /dos/c". A quoted > is left in place, which is why /dos/q>x is found
// in quotes and is cut to /dos/q without them.
TEST(DosboxConfigParse, TheShellsRedirectionsAreNotPartOfTheLine) {
  // Of a pipe, the part before the | is what counts. In "mount | more c /dos/c" mount is left with
  // no words of its own and names no drive.
  ExpectParses({
      {"> nul", "[autoexec]\nmount c /dos/c > nul\n", {{'C', "/dos/c @2"}}},
      {">nul without spaces", "[autoexec]\nmount c /dos/c>nul\n", {{'C', "/dos/c @2"}}},
      {">> a file", "[autoexec]\nmount c /dos/c >> c:\\mount.log\n", {{'C', "/dos/c @2"}}},
      {"< a file", "[autoexec]\nmount c /dos/c < nul\n", {{'C', "/dos/c @2"}}},
      {"a redirection before the words",
       "[autoexec]\nmount > nul c /dos/c\n",
       {{'C', "/dos/c @2"}}},
      {"a pipe", "[autoexec]\nmount c /dos/c | more\n", {{'C', "/dos/c @2"}}},
      {"a pipe before the drive", "[autoexec]\nmount | more c /dos/c\n", {}},
      {"a quoted > is part of the folder",
       "[autoexec]\nmount c \"/dos/q>x\"\n",
       {{'C', "/dos/q>x @2"}}},
      {"an unquoted > is not", "[autoexec]\nmount c /dos/q>x\n", {{'C', "@2 /dos/q Is Not There"}}},
  });
}

// The CR before an LF must go before the words are read. If it stayed, the folder would be
// "/dos/c\r", which the fake host does not have, and the type "cdrom\r", which is no known type.
TEST(DosboxConfigParse, LineEnds) {
  // In the last case the lone CR leaves one single line: a header with text after its ]. The mount
  // is part of that text, so it is not run.
  ExpectParses({
      {"CR LF",
       "[autoexec]\r\nmount c /dos/c\r\nmount d \"/dos/c with space\"\r\n",
       {{'C', "/dos/c @2"}, {'D', "/dos/c with space @3"}}},
      {"CR LF headers and comments",
       "[sdl]\r\n# x\r\n[AUTOEXEC]\r\n\r\nmount c /dos/c -t cdrom\r\n",
       {{'C', "@5 Is A CD-ROM"}}},
      {"no line end at the end", "[autoexec]\nmount c /dos/c", {{'C', "/dos/c @2"}}},
      {"CR LF and no line end at the end",
       "[autoexec]\r\nmount c /dos/c\r\nmount d /dos/d",
       {{'C', "/dos/c @2"}, {'D', "/dos/d @3"}}},
      {"a header as the last line", "mount c /dos/c\n[autoexec]", {}},
      {"a lone CR is no line end", "[autoexec]\rmount c /dos/c\r\n", {}},
  });
}

TEST(DosboxConfigParse, GotoExitAndConditions) {
  ExpectParses({
      {"exit ends what runs",
       "[autoexec]\nmount c /dos/c\nexit\nmount d /dos/d\n",
       {{'C', "/dos/c @2"}}},
      {"EXIT in upper case", "[autoexec]\nEXIT\nmount d /dos/d\n", {}},
      {"goto jumps over lines",
       "[autoexec]\ngoto start\nmount c /dos/c\n:start\nmount d /dos/d\n",
       {{'D', "/dos/d @5"}}},
      {"goto to a label in another case, with a colon",
       "[autoexec]\nGOTO :Start\nmount c /dos/c\n:START\nmount d /dos/d\n",
       {{'D', "/dos/d @5"}}},
      {"goto past an unmount",
       "[autoexec]\nmount c /dos/c\ngoto on\nmount -u c\n:on\n",
       {{'C', "/dos/c @2"}}},
      // DOSBox ends the batch at a label it cannot find.
      {"goto to a missing label",
       "[autoexec]\nmount c /dos/c\ngoto nowhere\nmount d /dos/d\n",
       {{'C', "/dos/c @2"}}},
      // A loop: the lines after it never run.
      {"goto back",
       "[autoexec]\n:top\nmount c /dos/c\ngoto top\nmount d /dos/d\n",
       {{'C', "/dos/c @3"}}},
      {"the first label of a name counts",
       "[autoexec]\n:x\nmount c /dos/c\ngoto x\n:x\nmount d /dos/d\n",
       {{'C', "/dos/c @3"}}},
      {"if before a mount",
       "[autoexec]\nif exist c:\\bbs.bat mount c /dos/c\n"
       "if not errorlevel 1 MOUNT d /dos/d -t dir\n",
       {{'C', "@2 Is Mounted Only Under A Condition"},
        {'D', "@3 Is Mounted Only Under A Condition"}}},
      {"if before a mount of a mounted drive changes nothing",
       "[autoexec]\nmount c /dos/c\nif \"%1\"==\"\" mount c /dos/d\n",
       {{'C', "/dos/c @2"}}},
      {"if before an unmount",
       "[autoexec]\nmount c /dos/c\nif exist y:\\x mount -u c\nmount c /dos/d\n",
       {{'C', "@3 Is Unmounted Only Under A Condition"}}},
      {"if before a mount of a missing folder",
       "[autoexec]\nif exist x mount c /dos/gone\n",
       {{'C', "@2 /dos/gone Is Not There"}}},
      {"if before something else",
       "[autoexec]\nif exist x echo mounted\nmount c /dos/c\n",
       {{'C', "/dos/c @3"}}},
      {"for", "[autoexec]\nfor %%d in (c) do mount %%d /dos/c\n", {}},
      {"a conditional goto may skip what follows it",
       "[autoexec]\nif errorlevel 1 goto done\nmount c /dos/c\n:done\nmount d /dos/d\n",
       {{'C', "@3 Is Mounted Past Line 2, Which May Skip It,"}, {'D', "/dos/d @5"}}},
      {"a conditional goto to a missing label",
       "[autoexec]\nmount c /dos/c\nif errorlevel 1 goto nowhere\nmount d /dos/d\nmount -u c\n",
       {{'C', "@5 Is Unmounted Past Line 3, Which May Skip It,"},
        {'D', "@4 Is Mounted Past Line 3, Which May Skip It,"}}},
      {"a conditional exit",
       "[autoexec]\nmount c /dos/c\nif exist c:\\stop exit\nmount d /dos/d\n",
       {{'C', "/dos/c @2"}, {'D', "@4 Is Mounted Past Line 3, Which May Skip It,"}}},
      {"an exit that may be skipped is conditional",
       "[autoexec]\nif errorlevel 1 goto on\nexit\n:on\nmount c /dos/c\n",
       {{'C', "@5 Is Mounted Past Line 3, Which May Skip It,"}}},
      {"an exit under [foo]",
       "[autoexec]\n[foo]\nexit\n[autoexec]\nmount c /dos/c\n",
       {{'C', "@5 Is Mounted Past Line 3, Which May Skip It,"}}},
  });
}

// ------------------------------------------------------------ versions

TEST(DosboxVersionAbove, ComparesNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    bool above;
  };
  // Runs of digits are compared as numbers, from left to right: 10 is above 3, 8 below 74, and 074
  // is 74 and so below 75. When one version runs out first the longer one is above, as 0.74-3 is
  // above 0.74. The 20-digit number is more than a signed 64-bit integer holds, so digits must not
  // be read into one.
  const Case cases[] = {
      {"0.74-3", "0.74", true},
      {"0.74", "0.74-3", false},
      {"0.74-10", "0.74-3", true},
      {"0.74-3", "0.74-10", false},
      {"0.75", "0.74-3", true},
      {"1.0", "0.74-3", true},
      {"0.74-3", "0.74-3", false},
      {"0.8", "0.74", false},
      {"0.074", "0.75", false},
      {"2024.03.01", "2023.12.25", true},
      {"2023.12.25", "2024.03.01", false},
      {"12345678901234567890", "9", true},
      {"9", "12345678901234567890", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " above " + c.b);
    EXPECT_EQ(DosboxVersionAbove(c.a, c.b), c.above);
  }
  // The same numbers written otherwise: one order either way, never both.
  EXPECT_NE(DosboxVersionAbove("0.74-3", "0.74.3"), DosboxVersionAbove("0.74.3", "0.74-3"));
}

// ------------------------------------------------------- the file read

// The host root of the fake disk is a temporary folder, so that the
// board's HOME is /home/op on every machine.
void PutFile(const TempDir& root, const std::string& path,
             const std::string& bytes = "[autoexec]\n") {
  // The path is given as the program sees it, starting with a slash, and is put behind the root as
  // text. Everything before the last slash is made as a folder first, so a case need not make its
  // folders; this relies on MakeDir making missing parents too.
  const std::string host = root.path() + path;
  MakeDir(host.substr(0, host.find_last_of('/')));
  WriteFileBytes(host, bytes);
}

// The file FindDosboxConfig chooses, the current directory being /bbs.
std::optional<std::string> FoundOn(Disk& disk, const Environment& env) {
  Result<std::optional<HostPath>> found = FindDosboxConfig(env, disk, HostPath("/bbs"));
  // A search that fails is recorded as a test failure here and then returned as nullopt. Without
  // this check, a case that expects no file would pass on an error.
  EXPECT_TRUE(IsOk(found));
  if (!found.ok() || !found->has_value()) return std::nullopt;
  return (*found)->str();
}

// The disk of these cases: paths such as /home/op lie below a temporary folder, new for each test
// since the fixture is. The members keep their order: root_ is built before disk_, which uses its
// path, and destroyed after it.
class DosboxFiles : public ::testing::Test {
 protected:
  // From here on disk_ sees kDebian where the machine has root_.path() + kDebian. Direct calls
  // such as unlink and symlink go past disk_ and must add the root themselves.
  void SetUp() override { disk_.RootAt(root_.path()); }

  void Put(const std::string& path, const std::string& bytes = "[autoexec]\n") {
    PutFile(root_, path, bytes);
  }
  void Folder(const std::string& path) { MakeDir(root_.path() + path); }
  std::optional<std::string> Found(const Environment& env) { return FoundOn(disk_, env); }

  TempDir root_;
  FakeDisk disk_;
};

// The default places as the program sees them, in the order in which they are tried: the first
// that exists wins. Versioned names are found beside these, by listing the folder.
const char kDebian[] = "/home/op/.dosbox/dosbox-0.74-3.conf";
const char kStaging[] = "/home/op/.config/dosbox/dosbox-staging.conf";
const char kFlatpak[] =
    "/home/op/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf";
const char kX[] = "/home/op/.config/dosbox-x/dosbox-x.conf";

TEST_F(DosboxFiles, EachDefaultPlaceInTurn) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::optional<std::string> chosen;
  };
  // A version counts only in the right folder and in the exact form: letter case matters, nothing
  // may follow .conf, and the part between must be a version, so "SVN" and "0.75 copy" are passed
  // over. The folder .config/dosbox-x also takes a name with no dash before the number.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"Debian's dosbox", {kDebian}, kDebian},
      {"Staging", {kStaging}, kStaging},
      {"Staging from Flatpak", {kFlatpak}, kFlatpak},
      {"DOSBox-X", {kX}, kX},
      {"Debian's before Staging", {kDebian, kStaging, kFlatpak, kX}, kDebian},
      {"Staging before its Flatpak", {kStaging, kFlatpak, kX}, kStaging},
      {"the Flatpak before DOSBox-X", {kFlatpak, kX}, kFlatpak},
      {"the highest of two versions", {"/home/op/.dosbox/dosbox-0.74.conf", kDebian}, kDebian},
      {"versions compared as numbers",
       {"/home/op/.dosbox/dosbox-0.74-10.conf", kDebian, "/home/op/.dosbox/dosbox-0.74-9.conf"},
       "/home/op/.dosbox/dosbox-0.74-10.conf"},
      {"names that carry no version",
       {"/home/op/.dosbox/dosbox.conf", "/home/op/.dosbox/dosbox-SVN.conf",
        "/home/op/.dosbox/dosbox-0.75.conf.bak", "/home/op/.dosbox/dosbox-0.75.CONF",
        "/home/op/.dosbox/Dosbox-0.75.conf", "/home/op/.dosbox/dosbox-0.75 copy.conf",
        "/home/op/.dosbox/dosbox-x-0.84.conf"},
       std::nullopt},
      {"DOSBox-X's highest version before its plain name",
       {kX, "/home/op/.config/dosbox-x/dosbox-x-2023.10.06.conf",
        "/home/op/.config/dosbox-x/dosbox-x-2024.03.01.conf"},
       "/home/op/.config/dosbox-x/dosbox-x-2024.03.01.conf"},
      {"DOSBox-X without the dash",
       {"/home/op/.config/dosbox-x/dosbox-x0.83.conf"},
       "/home/op/.config/dosbox-x/dosbox-x0.83.conf"},
      {"DOSBox-X's names elsewhere are not DOSBox-X's",
       {"/home/op/.config/dosbox/dosbox-x.conf", "/home/op/.dosbox-x/dosbox-x.conf",
        "/home/op/.config/dosbox-x/dosbox-staging.conf"},
       std::nullopt},
      {"Staging's name in the wrong folder",
       {"/home/op/.dosbox/dosbox-staging.conf"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A root and a disk for each case: with shared ones the files of earlier cases would still be
    // there, and kDebian, which comes early, would win nearly everywhere.
    TempDir root;
    FakeDisk disk;
    disk.RootAt(root.path());
    // The home exists even for the case with no files, while .dosbox and .config do not. Missing
    // folders must therefore read as "nothing here", since FoundOn accepts no error.
    MakeDir(root.path() + "/home/op");
    for (const std::string& f : c.files) PutFile(root, f);
    EXPECT_EQ(FoundOn(disk, Environment{{"HOME=/home/op"}}), c.chosen);
  }
}

TEST_F(DosboxFiles, AFolderOrALinkInAFilesPlace) {
  Folder("/home/op/.dosbox/dosbox-0.75.conf");  // a folder of the highest version
  Put(kDebian);
  // The folder named for 0.75 is the higher version, yet the search goes on to the next one down,
  // as it is no regular file.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op"}}), kDebian);
  Folder(kStaging);
  Put("/home/op/elsewhere.conf");
  ASSERT_EQ(::unlink((root_.path() + kDebian).c_str()), 0);
  // The link's target is relative and resolves from .dosbox to /home/op/elsewhere.conf below the
  // temporary root. An absolute target would lead to the machine's own root. The old file has to
  // be unlinked first, since symlink does not replace one.
  ASSERT_EQ(::symlink("../elsewhere.conf", (root_.path() + kDebian).c_str()), 0);
  EXPECT_EQ(Found(Environment{{"HOME=/home/op"}}), kDebian);
  ASSERT_EQ(::unlink((root_.path() + kDebian).c_str()), 0);
  ASSERT_EQ(::symlink("../nothing.conf", (root_.path() + kDebian).c_str()), 0);
  // A link that leads nowhere counts as no file and not as an error. A folder sits in Staging's
  // place since the step above, so nothing is left to find.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op"}}), std::nullopt);
}

TEST_F(DosboxFiles, XdgConfigHomeSetAndUnset) {
  Put(kStaging);
  Put("/xdg/dosbox/dosbox-staging.conf");
  Put(kX);
  // Two Staging files and one of DOSBox-X are on the disk, so each answer below tells which place
  // was asked. XDG_CONFIG_HOME moves Staging's place alone: kX is still looked for below HOME.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op"}}), kStaging);
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "XDG_CONFIG_HOME=/xdg"}}),
            "/xdg/dosbox/dosbox-staging.conf");
  // The trailing slash must not be doubled: the result is compared as text.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "XDG_CONFIG_HOME=/xdg/"}}),
            "/xdg/dosbox/dosbox-staging.conf");
  // Not the default place when XDG_CONFIG_HOME names another: DOSBox-X next.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "XDG_CONFIG_HOME=/other"}}), kX);
  // A relative or empty XDG_CONFIG_HOME is not taken.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "XDG_CONFIG_HOME=xdg"}}), kStaging);
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "XDG_CONFIG_HOME="}}), kStaging);
  // XDG_CONFIG_HOME needs no HOME.
  EXPECT_EQ(Found(Environment{{"XDG_CONFIG_HOME=/xdg"}}), "/xdg/dosbox/dosbox-staging.conf");
}

TEST_F(DosboxFiles, WithoutHomeOnlyTheNamedFiles) {
  Put(kDebian);
  Put(kX);
  // No home is no error: the default places simply drop out, and the answer is that there is no
  // file. An empty or a relative HOME counts as none, as it does for ~ in a mount line.
  EXPECT_EQ(Found(Environment{}), std::nullopt);
  EXPECT_EQ(Found(Environment{{"HOME="}}), std::nullopt);
  EXPECT_EQ(Found(Environment{{"HOME=home/op"}}), std::nullopt);
  EXPECT_EQ(Found(Environment{{"home=/home/op"}}), std::nullopt);
  // With its trailing slash HOME still gives the same text as kDebian, with no double slash in it.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op/"}}), kDebian);
}

TEST_F(DosboxFiles, TambrielDosboxConfWins) {
  Put(kDebian);
  Put(kStaging);
  Put("/boards/rbbs/dosbox.conf");
  Put("/bbs/dosbox.conf");
  // Both default files exist and would be found, so the answer shows that the named file comes
  // before them. The next check shows that it needs no HOME.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "TAMBRIEL_DOSBOX_CONF=/boards/rbbs/dosbox.conf"}}),
            "/boards/rbbs/dosbox.conf");
  EXPECT_EQ(Found(Environment{{"TAMBRIEL_DOSBOX_CONF=/boards/rbbs/dosbox.conf"}}),
            "/boards/rbbs/dosbox.conf");
  // From the current directory, /bbs.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "TAMBRIEL_DOSBOX_CONF=dosbox.conf"}}),
            "/bbs/dosbox.conf");
  // The value is joined to the current directory as it stands, and ".." is not folded away, so the
  // result keeps /bbs/../boards. Putting /bbs/dosbox.conf above also made the folder /bbs, which
  // the host must walk through here.
  EXPECT_EQ(
      Found(Environment{{"HOME=/home/op", "TAMBRIEL_DOSBOX_CONF=../boards/rbbs/dosbox.conf"}}),
      "/bbs/../boards/rbbs/dosbox.conf");
  // Empty is not set.
  EXPECT_EQ(Found(Environment{{"HOME=/home/op", "TAMBRIEL_DOSBOX_CONF="}}), kDebian);

  // The candidates are the named file and nothing else. The default places are not added behind
  // it, so the search has nothing to fall back on when that file is missing.
  Result<std::vector<HostPath>> only = DosboxConfigCandidates(
      Environment{{"HOME=/home/op", "TAMBRIEL_DOSBOX_CONF=/boards/rbbs/dosbox.conf"}}, disk_,
      HostPath("/bbs"));
  ASSERT_TRUE(IsOk(only));
  EXPECT_EQ(*only, std::vector<HostPath>{HostPath("/boards/rbbs/dosbox.conf")});
}

TEST_F(DosboxFiles, ANamedFileThatIsNotThereIsAnErrorNotAFallBack) {
  // This file would be found by a fall back, so a search that went on would succeed and fail the
  // cases below.
  Put(kDebian);
  Folder("/boards/rbbs");
  struct Case {
    const char* value;
    int error;
    const char* host;
    const char* detail;
  };
  // The last value would lead to the file just put, were the ~ expanded as in a mount line. It is
  // refused instead, with no host path, since no path was made from it. The relative gone.conf is
  // reported with the full path that was tried, /bbs/gone.conf.
  const Case cases[] = {
      {"/boards/rbbs/gone.conf", doserr::kFileNotFound, "/boards/rbbs/gone.conf",
       "TAMBRIEL_DOSBOX_CONF Names A File That Is Not There"},
      {"/boards/rbbs", doserr::kFileNotFound, "/boards/rbbs",
       "TAMBRIEL_DOSBOX_CONF Names Something That Is Not A File"},
      {"gone.conf", doserr::kFileNotFound, "/bbs/gone.conf",
       "TAMBRIEL_DOSBOX_CONF Names A File That Is Not There"},
      {"~/.dosbox/dosbox-0.74-3.conf", doserr::kFileNotFound, "",
       "TAMBRIEL_DOSBOX_CONF Starts With A ~ The Shell Did Not Expand: Give The Whole Path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<std::optional<HostPath>> found = FindDosboxConfig(
        Environment{{"HOME=/home/op", std::string("TAMBRIEL_DOSBOX_CONF=") + c.value}}, disk_,
        HostPath("/bbs"));
    // It must stop here if the search succeeded, as the lines below read the status of a failure.
    ASSERT_TRUE(FailsWith(found, c.error, Op::kFind));
    EXPECT_EQ(found.status().host_path().str(), c.host);
    EXPECT_EQ(found.status().detail(), c.detail);
  }
}

TEST_F(DosboxFiles, TheCandidatesInOrder) {
  // The files are put in no helpful order and notes.txt lies among them, so the list below has to
  // come from comparing versions, not from the order of writing.
  Put("/home/op/.dosbox/dosbox-0.74.conf");
  Put(kDebian);
  Put("/home/op/.dosbox/notes.txt");
  Put("/home/op/.config/dosbox-x/dosbox-x-2024.03.01.conf");
  Put("/home/op/.config/dosbox-x/dosbox-x-2023.10.06.conf");
  Result<std::vector<HostPath>> all =
      DosboxConfigCandidates(Environment{{"HOME=/home/op"}}, disk_, HostPath("/bbs"));
  ASSERT_TRUE(IsOk(all));
  std::vector<std::string> paths;
  for (const HostPath& p : *all) paths.push_back(p.str());
  // Fixed names are listed whether or not they exist: kStaging, kFlatpak and kX were not put on
  // the disk. Versioned names come from listing the folder, highest first, and DOSBox-X's stand
  // before its plain kX.
  EXPECT_EQ(paths, (std::vector<std::string>{
                       kDebian, "/home/op/.dosbox/dosbox-0.74.conf", kStaging, kFlatpak,
                       "/home/op/.config/dosbox-x/dosbox-x-2024.03.01.conf",
                       "/home/op/.config/dosbox-x/dosbox-x-2023.10.06.conf", kX}));

  // With no HOME, one place remains. DOSBox-X is not looked for below XDG_CONFIG_HOME.
  Result<std::vector<HostPath>> xdg =
      DosboxConfigCandidates(Environment{{"XDG_CONFIG_HOME=/xdg"}}, disk_, HostPath("/bbs"));
  ASSERT_TRUE(IsOk(xdg));
  EXPECT_EQ(*xdg, std::vector<HostPath>{HostPath("/xdg/dosbox/dosbox-staging.conf")});
}

TEST_F(DosboxFiles, AFolderThatCannotBeReadIsAFailureNotPassedOver) {
  Put(kDebian);
  Put(kX);
  // The first folder listed is .dosbox, and its listing fails. kX is there to be found, so a
  // search that passed over the failure would return the wrong board's drives without a word.
  disk_.FailNth(Call::kListDir, 1, EACCES);
  Result<std::optional<HostPath>> found =
      FindDosboxConfig(Environment{{"HOME=/home/op"}}, disk_, HostPath("/bbs"));
  ASSERT_TRUE(FailsWith(found, doserr::kAccessDenied, Op::kList));
  EXPECT_EQ(found.status().host_path(), HostPath("/home/op/.dosbox"));

  // A file whose kind cannot be told is not passed over either.
  FakeDisk disk;
  disk.RootAt(root_.path());
  disk.hook = [](const tambriel::test::CallInfo& call) {
    // The text also matches the Flatpak's path, but kStaging is tried before it, so the error must
    // name kStaging.
    if (call.call == Call::kStat && call.path.find("dosbox-staging") != std::string::npos) {
      return tambriel::test::Action::Fail(EACCES);
    }
    return tambriel::test::Action::Pass();
  };
  // Without this the search would stop at kDebian and not come to the failing stat.
  ASSERT_EQ(::unlink((root_.path() + kDebian).c_str()), 0);
  found = FindDosboxConfig(Environment{{"HOME=/home/op"}}, disk, HostPath("/bbs"));
  ASSERT_TRUE(FailsWith(found, doserr::kAccessDenied, Op::kFind));
  EXPECT_EQ(found.status().host_path(), HostPath(kStaging));
}

TEST_F(DosboxFiles, ReadLooksForTheFoldersOnTheDisk) {
  Folder("/dos/c");
  Folder("/home/op/dosd");
  Put("/dos/afile");
  Put(kDebian,
      "[sdl]\r\noutput=surface\r\n[autoexec]\r\nmount c /dos/c\r\nmount d ~/dosd\r\n"
      "mount e /dos/gone\r\nmount f /dos/afile\r\nmount g /dos/c -t cdrom");
  Result<DosboxConfig> config =
      ReadDosboxConfig(disk_, HostPath(kDebian), Environment{{"HOME=/home/op"}});
  ASSERT_TRUE(IsOk(config));
  EXPECT_EQ(config->file, HostPath(kDebian));
  // The messages are those the parsing cases get from KindOf; here the answers come from the disk.
  EXPECT_EQ(Described(*config), (std::map<char, std::string>{{'C', "/dos/c @4"},
                                                             {'D', "/home/op/dosd @5"},
                                                             {'E', "@6 /dos/gone Is Not There"},
                                                             {'F', "@7 /dos/afile Is Not A Folder"},
                                                             {'G', "@8 Is A CD-ROM"}}));
  // The file must be closed again once it is read; the failing reads below check the same, where
  // an early return could leave it open.
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
}

TEST_F(DosboxFiles, AFileThatCannotBeReadIsItsStatus) {
  // Nothing has been put yet, so opening fails. The detail must mention the TAMBRIEL_DRIVE_
  // variables, the way to name the drives without a configuration.
  Result<DosboxConfig> missing =
      ReadDosboxConfig(disk_, HostPath(kDebian), Environment{{"HOME=/home/op"}});
  ASSERT_TRUE(FailsWith(missing, doserr::kFileNotFound, Op::kOpen));
  EXPECT_EQ(missing.status().host_path(), HostPath(kDebian));
  EXPECT_NE(missing.status().detail().find("TAMBRIEL_DRIVE_"), std::string::npos);

  Put(kDebian, "[autoexec]\nmount c /dos/c\n");
  // The file opens and its first read fails. EIO becomes the general failure of DOS, and the
  // host's own number is kept beside it in host_errno.
  disk_.FailNth(Call::kReadAt, 1, EIO);
  Result<DosboxConfig> unread =
      ReadDosboxConfig(disk_, HostPath(kDebian), Environment{{"HOME=/home/op"}});
  ASSERT_TRUE(FailsWith(unread, doserr::kGeneralFailure, Op::kRead));
  EXPECT_EQ(unread.status().host_path(), HostPath(kDebian));
  EXPECT_EQ(unread.status().host_errno(), EIO);
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);

  // 11 bytes of header and 1048576 of # make 1048587, which is over the limit. The error is a
  // StatusKind, not a DOS code, and the file is refused whole instead of being parsed in part.
  Put(kDebian, "[autoexec]\n" + std::string(1 << 20, '#'));
  Result<DosboxConfig> large =
      ReadDosboxConfig(disk_, HostPath(kDebian), Environment{{"HOME=/home/op"}});
  ASSERT_TRUE(FailsWith(large, StatusKind::kTooLarge, Op::kRead));
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  // Just under the limit is read.
  Put(kDebian, "[autoexec]\nmount c /dos/c\n" + std::string((1 << 20) - 26, '#'));
  Folder("/dos/c");
  Result<DosboxConfig> full =
      ReadDosboxConfig(disk_, HostPath(kDebian), Environment{{"HOME=/home/op"}});
  ASSERT_TRUE(IsOk(full));
  EXPECT_EQ(Described(*full), (std::map<char, std::string>{{'C', "/dos/c @2"}}));
}

// The real disk, with a temporary folder as HOME: found and read as the
// program will.
TEST(DosboxConfigOnTheRealDisk, FindsAndReadsTheHomeFile) {
  TempDir home;
  MakeDir(home.Sub(".dosbox"));
  MakeDir(home.Sub("dos/bbs disk"));
  MakeDir(home.Sub("cd"));
  // The older version mounts C from another folder, ~/cd, so reading the wrong file would show in
  // C's folder and line below.
  WriteFileBytes(home.Sub(".dosbox/dosbox-0.74.conf"), "[autoexec]\nmount c ~/cd\n");
  WriteFileBytes(home.Sub(".dosbox/dosbox-0.74-3.conf"),
                 "[autoexec]\n@echo off\nmount c \"~/dos/bbs disk\"\nmount d ~/cd -t cdrom\nc:\n");
  RealDisk disk;
  // The environment is built here, so the HOME of whoever runs the test plays no part.
  const Environment env{{"HOME=" + home.path()}};
  Result<std::optional<HostPath>> found = FindDosboxConfig(env, disk, HostPath(home.path()));
  ASSERT_TRUE(IsOk(found));
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(**found, HostPath(home.Sub(".dosbox/dosbox-0.74-3.conf")));
  Result<DosboxConfig> config = ReadDosboxConfig(disk, **found, env);
  ASSERT_TRUE(IsOk(config));
  const DosboxDrive* c = config->Find('c');
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(IsOk(c->status));
  EXPECT_EQ(c->folder, HostPath(home.Sub("dos/bbs disk")));
  EXPECT_EQ(c->line, 3);
  const DosboxDrive* d = config->Find('D');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status.detail(), "Drive D: Is A CD-ROM In " +
                                    home.Sub(".dosbox/dosbox-0.74-3.conf") +
                                    " Line 4: Set TAMBRIEL_DRIVE_D");
}

}  // namespace
