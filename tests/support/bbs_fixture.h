// Builders for the BBS files a run reads, and a temporary BBS directory on disk.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The fields of a user record that tests set; carried fields get a recognisable
// pattern so that a test can see they pass through unchanged.
struct UserFields {
  std::string name = "JOHN SMITH";
  std::string city = "Springfield";
  std::array<std::uint8_t, 4> flags{};
  std::int16_t credit = 30;
  std::int16_t security = 10;
  std::int16_t msgsPosted = 0, lastRead = 0, timesCalled = 0, uploads = 0, downloads = 0,
               uploadKb = 0, downloadKb = 0, elapsed = 0, screenLength = 24;
  std::string lastTime = "12:34";
  std::string lastDate = "03-06-90";
  std::uint8_t carriedSeed = 0xA5;  // fills password, phones, pending, todayKb, extra
};

// A user with this name and credit whose first flag group is flagsA (bit 0 is A1,
// the enabled flag of the usual test options); every other field as UserFields has it.
UserFields User(std::string name, std::int16_t credit, std::uint8_t flagsA = 0x01);

Bytes MakeUserRecord(const UserFields& fields);
Bytes MakeUserFile(const std::vector<UserFields>& users);

// The same for a 1016-byte RA 2.x record, with the wider fields of that generation;
// every byte it does not set holds a pattern of its offset and the seed.
struct Ra2UserFields {
  std::string name = "JOHN SMITH";
  std::string city = "Springfield";
  std::array<std::uint8_t, 4> flags{};
  std::uint8_t attribute = 0;
  std::int32_t credit = 30, pending = 0;
  std::uint16_t msgsPosted = 0, security = 10, screenLength = 24;
  std::int32_t lastRead = 0, timesCalled = 0, uploads = 0, downloads = 0, uploadKb = 0,
               downloadKb = 0;
  std::int16_t elapsed = 0;
  std::string lastTime = "12:34";
  std::string lastDate = "03-06-90";
  std::uint8_t carriedSeed = 0x5A;
};
Bytes MakeRa2UserRecord(const Ra2UserFields& fields);
Bytes MakeRa2UserFile(const std::vector<Ra2UserFields>& users);

struct ConfigFields {
  std::string textFilesPath;  // stored as given: end it with a separator
  std::string msgBasePath;
  std::string systemName = "The Test Board";
  std::string sysopName = "Sam Sysop";
  std::uint16_t zone = 2, net = 280, node = 5;
  std::string systemPath;     // where USERON.BBS is; empty when not set
  std::size_t size = 3191;    // 6331 and up is an RA 2.x CONFIG.RA
};
inline constexpr std::size_t kRa2ConfigBytes = 6331;
// A whole CONFIG.RA image of fields.size bytes (at least 3191).
Bytes MakeConfig(const ConfigFields& fields);

// MESSAGES.RA: one 128-byte record per board with boardType at offset 41.
Bytes MakeBoards(const std::vector<std::uint8_t>& boardTypes);

// An RA 2.x MESSAGES.RA: one 224-byte record per board.
struct Ra2Board {
  std::uint16_t areaNumber = 0;  // 0 in files before 2.50
  std::uint8_t type = 0;         // 0 local
  bool jam = false;              // attribute bit 7
};
Bytes MakeRa2Boards(const std::vector<Ra2Board>& boards);

// One 214-byte USERON.BBS record: a node's caller, or a free node's bytes.
struct Node {
  std::string name;
  int line = 0;  // the node number while a caller is on
  bool hidden = false;
  std::uint8_t handleLength = 0, fill = 0;  // a free node's leftovers
};
// USERON.BBS: one record per node, node 1 first.
Bytes MakeUseron(const std::vector<Node>& nodes);

// An empty Hudson base: msginfo.bbs of 406 zero bytes and four empty files.
void WriteEmptyMessageBase(const std::filesystem::path& dir);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& text);
Bytes ReadFile(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A BBS on disk: the system directory `root` (RA) with CONFIG.RA and Messages.ra, the
// message base directory root/msgbase/ and the text files directory root/txtfiles/.
struct FixtureBbs {
  TempDir dir;
  std::filesystem::path root, msgBase, txtFiles;
  FixtureBbs();
  // Writes CONFIG.RA naming msgBase/, txtFiles/ and root/ (the system directory, where
  // no USERON.BBS means nobody is online) as host paths (with trailing '/').
  void WriteConfig(ConfigFields fields = {});
  void WriteUsers(const std::vector<UserFields>& users);
  void WriteRa2Users(const std::vector<Ra2UserFields>& users);
};

}  // namespace testing_support
