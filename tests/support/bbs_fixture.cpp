/*
 * Builds byte images of BBS data files and stores them in a temporary directory tree. The record
 * makers start from a buffer of the full record size and put fields at fixed offsets; the file
 * makers join such records with no header or gap. FixtureBbs ties this to disk: its constructor
 * makes the directories, and its writers then pass an image to WriteFile, which replaces the whole
 * file. TempDir owns the tree and removes it when the fixture goes.
 */
#include "support/bbs_fixture.h"

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#ifdef _WIN32
#include <process.h>
#endif

#include "bbs/bytes.h"

namespace testing_support {

Bytes MakeUserRecord(const UserFields& s) {
  Bytes b(158, 0);
  // No field written below covers these carried bytes. Their values follow from seed and offset,
  // cut to eight bits, so a lost or shifted byte shows: with seed 0xA5, offset 62 holds 0xE3,
  // offset 63 holds 0x9A and offset 150 holds 0x67.
  for (std::size_t i : {62u, 78u, 91u, 126u, 127u, 144u, 145u, 119u})
    b[i] = static_cast<std::uint8_t>(s.carriedSeed + i);
  for (std::size_t i = 63; i < 78; ++i) b[i] = static_cast<std::uint8_t>(s.carriedSeed ^ i);
  for (std::size_t i = 150; i < 158; ++i) b[i] = static_cast<std::uint8_t>(s.carriedSeed + 3 * i);
  bbs::PutShortString(b, 0, 35, s.name);
  bbs::PutShortString(b, 36, 25, s.city);
  bbs::PutShortString(b, 104, 5, s.lastTime);
  bbs::PutShortString(b, 110, 8, s.lastDate);
  for (int i = 0; i < 4; ++i) b[120 + i] = s.flags[i];
  bbs::PutS16le(b, 124, s.credit);
  bbs::PutS16le(b, 128, s.msgsPosted);
  bbs::PutS16le(b, 130, s.lastRead);
  bbs::PutS16le(b, 132, s.security);
  bbs::PutS16le(b, 134, s.timesCalled);
  bbs::PutS16le(b, 136, s.uploads);
  bbs::PutS16le(b, 138, s.downloads);
  bbs::PutS16le(b, 140, s.uploadKb);
  bbs::PutS16le(b, 142, s.downloadKb);
  bbs::PutS16le(b, 146, s.elapsed);
  bbs::PutS16le(b, 148, s.screenLength);
  return b;
}

Bytes MakeRa2UserRecord(const Ra2UserFields& s) {
  Bytes b(1016, 0);
  // The pattern goes in first because the fields then overwrite their own parts of it. With seed
  // 0x5A, offset 500, which no field covers, keeps 0x06.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(s.carriedSeed + i * 7);
  bbs::PutShortString(b, 0, 35, s.name);
  bbs::PutShortString(b, 36, 25, s.city);
  bbs::PutShortString(b, 419, 5, s.lastTime);
  bbs::PutShortString(b, 425, 8, s.lastDate);
  b[434] = s.attribute;
  for (int i = 0; i < 4; ++i) b[436 + i] = s.flags[i];
  bbs::PutS32le(b, 440, s.credit);
  bbs::PutS32le(b, 444, s.pending);
  bbs::PutU16le(b, 448, s.msgsPosted);
  bbs::PutU16le(b, 450, s.security);
  bbs::PutS32le(b, 452, s.lastRead);
  bbs::PutS32le(b, 456, s.timesCalled);
  bbs::PutS32le(b, 460, s.uploads);
  bbs::PutS32le(b, 464, s.downloads);
  bbs::PutS32le(b, 468, s.uploadKb);
  bbs::PutS32le(b, 472, s.downloadKb);
  bbs::PutS16le(b, 480, s.elapsed);
  bbs::PutU16le(b, 482, s.screenLength);
  return b;
}

UserFields User(std::string name, std::int16_t credit, std::uint8_t flagsA) {
  UserFields u;
  u.name = std::move(name);
  u.credit = credit;
  u.flags = {flagsA, 0, 0, 0};
  return u;
}

Bytes MakeUserFile(const std::vector<UserFields>& users) {
  Bytes out;
  for (const UserFields& u : users) {
    Bytes r = MakeUserRecord(u);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

Bytes MakeRa2UserFile(const std::vector<Ra2UserFields>& users) {
  Bytes out;
  for (const Ra2UserFields& u : users) {
    Bytes r = MakeRa2UserRecord(u);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

Bytes MakeConfig(const ConfigFields& s) {
  // A smaller size is raised to 3191, which keeps the offsets below inside the buffer; 6331 stays
  // 6331.
  Bytes b(std::max<std::size_t>(s.size, 3191), 0);
  if (!s.systemPath.empty()) bbs::PutShortString(b, 1056, 60, s.systemPath);
  bbs::PutShortString(b, 812, 60, s.textFilesPath);
  bbs::PutShortString(b, 995, 60, s.msgBasePath);
  bbs::PutU16le(b, 1178, s.zone);
  bbs::PutU16le(b, 1180, s.net);
  bbs::PutU16le(b, 1182, s.node);
  bbs::PutShortString(b, 1258, 100, s.systemName);
  bbs::PutShortString(b, 1374, 100, s.sysopName);
  return b;
}

Bytes MakeBoards(const std::vector<std::uint8_t>& boardTypes) {
  Bytes b(128 * boardTypes.size(), 0);
  for (std::size_t i = 0; i < boardTypes.size(); ++i) {
    // Names count from 1 while records count from 0: the third record starts at byte 256, is
    // called "Board 3" and has its type at byte 297.
    bbs::PutShortString(std::span<std::uint8_t>(b), i * 128, 40, "Board " + std::to_string(i + 1));
    b[i * 128 + 41] = boardTypes[i];
  }
  return b;
}

Bytes MakeRa2Boards(const std::vector<Ra2Board>& boards) {
  Bytes b(224 * boards.size(), 0);
  for (std::size_t i = 0; i < boards.size(); ++i) {
    // The offsets below count from the start of this record, so the second board's type lands at
    // byte 269 of the file.
    std::span<std::uint8_t> r = std::span<std::uint8_t>(b).subspan(i * 224, 224);
    bbs::PutU16le(r, 0, boards[i].areaNumber);
    bbs::PutShortString(r, 4, 40, "Area " + std::to_string(i + 1));
    r[45] = boards[i].type;
    r[47] = static_cast<std::uint8_t>(boards[i].jam ? 0x82 : 0x02);
  }
  return b;
}

Bytes MakeUseron(const std::vector<Node>& nodes) {
  Bytes b;
  for (const Node& n : nodes) {
    // The fill covers the whole record before the fields go in, so bytes that no field sets keep a
    // free node's leftovers.
    Bytes r(214, n.fill);
    bbs::PutShortString(r, 0, 35, n.name);
    // An empty name must have a first byte of 0 even when the fill is, say, 0xFF.
    if (n.name.empty()) r[0] = 0;
    r[36] = n.handleLength;
    r[72] = static_cast<std::uint8_t>(n.line);
    r[102] = n.hidden ? 0x01 : 0x00;
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

void WriteEmptyMessageBase(const std::filesystem::path& dir) {
  // The directory must exist already, since opening a file stream creates none.
  WriteFile(dir / "msginfo.bbs", Bytes(406, 0));
  for (const char* name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
    WriteFile(dir / name, Bytes{});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  // Binary mode keeps a newline byte from being expanded on Windows, and truncation drops the tail
  // of a longer earlier file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators take the raw bytes; formatted input would skip white space.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp on Windows: a name of the process and a count, made only if new.
  static int made = 0;
  for (;;) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("tolvane-test-" + std::to_string(_getpid()) + "-" + std::to_string(++made));
    // create_directory returns false when the name is already there, so the loop goes on to the
    // next count.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
  // modifiable string that can be stored afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files left by a test must not stop the clean-up.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // With an error_code the removal reports a file system error there and does not throw it out of
  // the destructor.
  std::filesystem::remove_all(path_, ec);
}

// The paths are built from dir, so dir must stay declared before them: members are initialised in
// the order of declaration.
FixtureBbs::FixtureBbs()
    : root(dir.path() / "ra"), msgBase(dir.path() / "ra" / "msgbase"), txtFiles(dir.path() / "ra" / "txtfiles") {
  // This also makes root, the parent, which WriteConfig needs in place.
  std::filesystem::create_directories(msgBase);
  std::filesystem::create_directories(txtFiles);
}

void FixtureBbs::WriteConfig(ConfigFields fields) {
  // Only a path the test left empty gets its default here, and fields is a copy, so the caller's
  // value does not change.
  if (fields.msgBasePath.empty()) fields.msgBasePath = msgBase.string() + "/";
  if (fields.textFilesPath.empty()) fields.textFilesPath = txtFiles.string() + "/";
  if (fields.systemPath.empty()) fields.systemPath = root.string() + "/";
  WriteFile(root / "CONFIG.RA", MakeConfig(fields));
}

void FixtureBbs::WriteUsers(const std::vector<UserFields>& users) {
  WriteFile(msgBase / "USERS.BBS", MakeUserFile(users));
}

void FixtureBbs::WriteRa2Users(const std::vector<Ra2UserFields>& users) {
  // Both user writers use the same file name, so the last call decides which record format is on
  // disk.
  WriteFile(msgBase / "USERS.BBS", MakeRa2UserFile(users));
}

}  // namespace testing_support
