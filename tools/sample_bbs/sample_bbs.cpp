// Writes a complete sample BBS for a first look at Tolvane: a DOS drive C: tree with
// CONFIG.RA, USERS.BBS, MESSAGES.RA, an empty Hudson message base and the three notice
// templates. The directories on disk are spelled in other letter cases than CONFIG.RA
// names them, as on a DOS share copied to a POSIX host.
//
//   tolvane-sample-bbs [--ra2] [--force] [--drive] DIR
//       writes DIR/c/Ra/... in RA 1.x files, or RA 2.x ones with --ra2; run with
//       TOLVANE_DRIVE_C=DIR/c RA=C:\RA. With --drive DIR is drive C: itself (DIR/Ra/...).
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bbs/board_record.h"
#include "bbs/bytes.h"
#include "bbs/program_texts.h"
#include "bbs/ra_generation.h"
#include "bbs/system_config.h"
#include "bbs/user_record.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The flags the demo's account mode uses: /EA,1 /WA,2 /LA,3.
constexpr std::uint8_t kEnabled = 0x01, kWarned = 0x02, kLowered = 0x04;

// Credit and security have the signed 16-bit width of the 1.x record, so one table serves both
// layouts; the 2.x writer widens the credit.
struct SampleUser {
  const char* name;
  const char* city;
  std::int16_t credit;
  std::int16_t security;
  // One byte per flag group. The record writers index it up to bbs::kUserFlagGroups, which
  // therefore must not exceed four.
  std::array<std::uint8_t, 4> flags;
  const char* role;  // which row of the account rules the user stands for
};

// Under the demo options (cut-off 20, reduced level 5, 21 warning days). The first
// record is the system operator and is never accountable.
const SampleUser kUsers[] = {
    {"Sam Sysop", "Tolvane Hill", 9999, 255, {kEnabled, 0xFF, 0, 0}, "sysop, first record"},
    {"Alice Archer", "Bristol", 120, 10, {kEnabled, 0, 0, 0}, "in credit"},
    {"Bob Baker", "Leeds", 45, 12, {kEnabled, 0x10, 0, 0}, "in credit"},
    {"Carol Cole", "York", 23, 15, {kEnabled, 0, 0x01, 0}, "in credit, one day above the window"},
    {"Dan Dover", "Hull", 22, 10, {kEnabled, 0, 0, 0}, "enters the warning window"},
    {"Eve Evans", "Bath", 22, 20, {kEnabled, 0, 0, 0x80}, "enters the window, security at the cut-off"},
    {"Frank Fisher", "Derby", 15, 10, {kEnabled | kWarned, 0, 0, 0}, "already warned"},
    {"Gina Gray", "Exeter", 2, 10, {kEnabled | kWarned, 0, 0, 0}, "already warned, one day left after tonight"},
    {"Hal Hunt", "Ely", 1, 10, {kEnabled | kWarned, 0, 0, 0}, "last day: de-rated tonight"},
    {"Ivy Irving", "Wells", 1, 3, {kEnabled, 0, 0, 0}, "last day, level below the reduced level"},
    {"Jack Jones", "Truro", 0, 5, {kEnabled | kLowered, 0, 0, 0}, "expired earlier"},
    {"Kate Kent", "Ripon", -3, 5, {kEnabled | kLowered, 0, 0, 0}, "expired, negative credit"},
    {"Len Lowe", "Selby", 30, 10, {0, 0, 0, 0}, "not enabled"},
    {"Mia Moss", "Poole", 1, 10, {kWarned, 0, 0, 0}, "not enabled, would otherwise expire"},
    {"Ned North", "Crewe", 30, 21, {kEnabled, 0, 0, 0}, "one level above the cut-off"},
    {"Olga Olsen", "Ripley", 1, 100, {kEnabled, 0, 0, 0}, "co-sysop, far above the cut-off"},
    {"Pete Pratt", "Ludlow", 50, 10, {kEnabled | kWarned | kLowered, 0, 0, 0}, "renewed: both flags cleared"},
    {"Quinn", "Oban", 21, 10, {kEnabled | kWarned, 0, 0, 0}, "one-word name, already warned"},
    {"Rita Ross", "Alnwick", 9, 8, {kEnabled, 0, 0, 0}, "inside the window, not yet warned"},
    {"Stan Stone", "Bude", 365, 12, {kEnabled, 0x0F, 0xF0, 0x55}, "in credit, many other flags"},
    {"Tina Todd", "Wick", 100, -1, {kEnabled, 0, 0, 0}, "in credit, negative level"},
    {"Uma Usher", "Looe", 3, 11, {kEnabled | kWarned, 0, 0, 0}, "already warned"},
    {"Vic Vance", "Rye", 2, 11, {kEnabled, 0, 0, 0}, "inside the window, not yet warned"},
    {"Walt Webb", "Deal", 1, 20, {kEnabled, 0, 0, 0}, "last day, level at the cut-off"},
    {"Xena Xu", "Hove", 60, 10, {kEnabled, 0, 0, 0}, "in credit"},
    {"Yuri Young", "Ware", 14, 19, {kEnabled | kWarned, 0, 0, 0}, "already warned"},
    {"Zoe Zeller", "Bray", 0, 10, {kEnabled | kWarned, 0, 0, 0}, "expired, warning flag left set"},
    {"Amos Abbott", "Cowes", 8, 25, {kEnabled, 0, 0, 0}, "above the cut-off, inside the window"},
    {"Beth Bligh", "Diss", 40, 10, {kEnabled | kLowered, 0, 0, 0}, "in credit, lower flag cleared"},
    {"Cy Crane", "Eye", 22, 2, {kEnabled, 0, 0, 0}, "enters the warning window, low level"},
    {"Dora Dale", "Kew", 1, 15, {kEnabled, 0, 0, 0}, "last day"},
    {"Eli East", "Ryde", 90, 10, {0, 0, 0, 0}, "not enabled"},
};

// Even indexes get the morning time and odd ones the evening time.
std::string LastTime(int index) { return index % 2 ? "21:47" : "08:15"; }

// The day runs from 01 to 28 and then starts again, so it is valid in any month. The zero is added
// while index % 28 is below 9, because the day is one higher: index 8 gives 03-09-90, index 9
// gives 03-10-90 and index 28 gives 03-01-90 again.
std::string LastDate(int index) {
  return "03-" + std::string(index % 28 < 9 ? "0" : "") + std::to_string(index % 28 + 1) + "-90";
}

// The carried fields get plausible contents; every other byte stays zero.
Bytes Ra1UserRecordBytes(const SampleUser& u, int index) {
  using namespace bbs::ra1_user;
  // The index counts from 0 in table order, and the invented values derive from it, so the same
  // table always yields the same bytes.
  Bytes b(bbs::kRa1UserRecordSize, 0);
  bbs::PutShortString(b, kName, bbs::kUserNameRoom, u.name);
  bbs::PutShortString(b, kCity, bbs::kUserCityRoom, u.city);
  bbs::PutShortString(b, kPassword, kPasswordRoom, "SECRET");
  // Adding 10 keeps the suffix at two digits for the whole table: index 0 gives 555-0110 and index
  // 31 gives 555-0141. From index 90 on it would grow to three.
  bbs::PutShortString(b, kDataPhone, kPhoneRoom, "555-01" + std::to_string(10 + index));
  bbs::PutShortString(b, kVoicePhone, kPhoneRoom, "555-02" + std::to_string(10 + index));
  bbs::PutShortString(b, kLastTime, bbs::kUserTimeRoom, LastTime(index));
  bbs::PutShortString(b, kLastDate, bbs::kUserDateRoom, LastDate(index));
  // Keeps the low four bits, so the attribute cycles through 0 to 15; index 17 gives 1.
  b[kAttribute] = static_cast<std::uint8_t>(index & 0x0F);
  for (std::size_t i = 0; i < bbs::kUserFlagGroups; ++i) b[kFlags + i] = u.flags[i];
  bbs::PutS16le(b, kCredit, u.credit);
  bbs::PutS16le(b, kMsgsPosted, static_cast<std::int16_t>(index * 7));
  bbs::PutS16le(b, kLastRead, static_cast<std::int16_t>(100 + index * 3));
  bbs::PutS16le(b, kSecurity, u.security);
  bbs::PutS16le(b, kTimesCalled, static_cast<std::int16_t>(10 + index * 11));
  bbs::PutS16le(b, kUploads, static_cast<std::int16_t>(index % 5));
  bbs::PutS16le(b, kDownloads, static_cast<std::int16_t>(index * 2));
  bbs::PutS16le(b, kUploadKb, static_cast<std::int16_t>((index % 5) * 120));
  // The steepest of the 16-bit products. It holds up to index 131 (32750); a longer user table
  // would overflow the signed field from index 132 on.
  bbs::PutS16le(b, kDownloadKb, static_cast<std::int16_t>(index * 250));
  bbs::PutU16le(b, kTodayKb, static_cast<std::uint16_t>(index * 3));
  bbs::PutS16le(b, kElapsed, static_cast<std::int16_t>(index % 60));
  bbs::PutS16le(b, kScreenLength, 24);
  // The tail of the record is the exception to the zero fill. It gets a pattern that depends on
  // user and position, cut to eight bits, so at one offset neighbouring users differ by 13 modulo
  // 256.
  for (std::size_t i = kExtra; i < bbs::kRa1UserRecordSize; ++i) b[i] = static_cast<std::uint8_t>(index * 13 + static_cast<int>(i));
  return b;
}

// The same user with the same values in the 2.x layout, so both samples give the same
// night.
Bytes Ra2UserRecordBytes(const SampleUser& u, int index) {
  using namespace bbs::ra2_user;
  // Field offsets come from ra2_user here, though many names equal those of the 1.x layout. The
  // password and phone fields are not filled and stay zero, as does the rest of the record.
  Bytes b(bbs::kRa2UserRecordSize, 0);
  bbs::PutShortString(b, kName, bbs::kUserNameRoom, u.name);
  bbs::PutShortString(b, kCity, bbs::kUserCityRoom, u.city);
  bbs::PutShortString(b, kLastTime, bbs::kUserTimeRoom, LastTime(index));
  bbs::PutShortString(b, kLastDate, bbs::kUserDateRoom, LastDate(index));
  b[kAttribute] = static_cast<std::uint8_t>(index & 0x0F);
  for (std::size_t i = 0; i < bbs::kUserFlagGroups; ++i) b[kFlags + i] = u.flags[i];
  // Widening keeps the sign: Kate Kent's -3 is stored as -3 in 32 bits.
  bbs::PutS32le(b, kCredit, u.credit);
  bbs::PutU16le(b, kMsgsPosted, static_cast<std::uint16_t>(index * 7));
  bbs::PutS32le(b, kLastRead, 100 + index * 3);
  // Through the unsigned cast Tina Todd's level of -1 becomes 65535, which is the same pair of
  // bytes the signed 1.x field holds.
  bbs::PutU16le(b, kSecurity, static_cast<std::uint16_t>(u.security));
  bbs::PutS32le(b, kTimesCalled, 10 + index * 11);
  bbs::PutS32le(b, kUploads, index % 5);
  bbs::PutS32le(b, kDownloads, index * 2);
  bbs::PutS32le(b, kUploadKb, (index % 5) * 120);
  bbs::PutS32le(b, kDownloadKb, index * 250);
  bbs::PutS32le(b, kTodayKb, index * 3);
  bbs::PutS16le(b, kElapsed, static_cast<std::int16_t>(index % 60));
  bbs::PutU16le(b, kScreenLength, 24);
  return b;
}

// The system path names the RA directory, whose USERON.BBS is absent: nobody is online.
Bytes ConfigBytes(bbs::RaGeneration generation) {
  using namespace bbs::config_ra;
  // The file length and the version number both follow the generation and have to agree with the
  // record layouts chosen in main().
  Bytes b(generation == bbs::RaGeneration::kRa2 ? bbs::kRa2ConfigSize : kRa1Size, 0);
  bbs::PutU16le(b, kVersionId, generation == bbs::RaGeneration::kRa2 ? 0x0250 : 0x0110);
  // The paths end in a backslash because file names are joined straight onto them, as in
  // msgBasePath + "USERS.BBS".
  bbs::PutShortString(b, kTextFilesPath, kPathRoom, "C:\\RA\\TXTFILES\\");
  bbs::PutShortString(b, kMsgBasePath, kPathRoom, "C:\\RA\\MSGBASE\\");
  bbs::PutShortString(b, kSystemPath, kPathRoom, "C:\\RA\\");
  bbs::PutU16le(b, kZone, 2);
  bbs::PutU16le(b, kNet, 250);
  bbs::PutU16le(b, kNode, 42);
  bbs::PutShortString(b, kSystemName, 40, "The Tolvane Sample BBS");
  // The same name as the first entry of kUsers, the system operator's record.
  bbs::PutShortString(b, kSysopName, 35, "Sam Sysop");
  return b;
}

// Two type fields are needed because the generations number the types the other way round: echo
// mail is 1 in 1.x and 2 in 2.x, net mail 2 and then 1. One shared number would turn each into the
// other.
struct SampleBoard {
  const char* name;
  std::uint8_t ra1Type, ra2Type;  // 2.x numbers net mail 1 and echo mail 2
  bool jam;                       // 2.x only
};

// Board 1 is local, board 2 echo mail, board 3 net mail; a 2.x sample adds board 4, a
// JAM area, numbered as a 2.50 file numbers them.
const SampleBoard kBoards[] = {
    {"Local notices", 0, 0, false},
    {"Echo: general chat", 1, 2, false},
    {"Netmail", 2, 1, false},
    {"JAM: announcements", 0, 0, true},
};

// The result is the whole MESSAGES.RA, records back to back without a header. The 1.x branch takes
// the first three entries of kBoards, so a board meant only for 2.x must stand after them.
Bytes BoardBytes(bbs::RaGeneration generation) {
  Bytes b;
  if (generation == bbs::RaGeneration::kRa1) {
    b.assign(bbs::ra1_board::kSize * 3, 0);
    for (std::size_t i = 0; i < 3; ++i) {
      // A view of one record inside b: what is written to r lands in b, which must not change size
      // while r is in use.
      std::span<std::uint8_t> r = std::span<std::uint8_t>(b).subspan(i * bbs::ra1_board::kSize);
      bbs::PutShortString(r, bbs::ra1_board::kName, bbs::kBoardNameRoom, kBoards[i].name);
      r[bbs::ra1_board::kType] = kBoards[i].ra1Type;
    }
    return b;
  }
  using namespace bbs::ra2_board;
  // From here on kSize, kName and kType mean the 2.x record, and the count follows the table, so
  // an added board needs no change here.
  b.assign(kSize * std::size(kBoards), 0);
  for (std::size_t i = 0; i < std::size(kBoards); ++i) {
    std::span<std::uint8_t> r = std::span<std::uint8_t>(b).subspan(i * kSize);
    // Area numbers count from 1, so the JAM area at index 3 gets number 4.
    bbs::PutU16le(r, kAreaNumber, static_cast<std::uint16_t>(i + 1));
    bbs::PutShortString(r, kName, bbs::kBoardNameRoom, kBoards[i].name);
    r[kType] = kBoards[i].ra2Type;
    // The other boards keep a zero attribute and an empty JAM path from the initial fill.
    if (kBoards[i].jam) {
      r[kAttribute] = kJamArea;
      bbs::PutShortString(r, kJamPath, kJamPathRoom, "C:\\RA\\JAM\\ANNOUNCE");
    }
  }
  return b;
}

// Template text: "^F" and "^K" followed by the code's letter stand for the control
// bytes 6 and 11; lines end with CR LF and the file with a DOS end-of-file mark.
Bytes TemplateBytes(const std::string& text) {
  // Works on one character at a time, so the code's letter needs no case of its own: "^FW" becomes
  // byte 6 followed by a plain 'W'.
  Bytes b;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A caret before another character, or at the very end, is copied as it stands. The length
    // test comes first, so the look ahead never leaves the text. A literal "^F" or "^K" cannot be
    // written in a template text.
    if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == 'F' || text[i + 1] == 'K')) {
      b.push_back(text[i + 1] == 'F' ? 6 : 11);
      // Steps over the F or K, which the control byte has just replaced; otherwise it would also
      // appear in the output.
      ++i;
    } else if (text[i] == '\n') {
      b.push_back('\r');
      b.push_back('\n');
    } else {
      b.push_back(static_cast<std::uint8_t>(text[i]));
    }
  }
  // Added once, after the text, so the strings below must not carry a mark of their own.
  b.push_back(26);
  return b;
}

// What every template ends with: each remaining ^F and ^K code once.
const char* kAccountFacts =
    "Your account on ^KB, as of ^KJ ^KI:\n"
    "  Name ^FA from ^FB, last call ^FF at ^FG\n"
    "  Credit ^FL days, security level ^FO\n"
    "  Messages posted ^FM, last read ^FN, calls ^FP\n"
    "  Uploads ^FQ (^FRk), downloads ^FS (^FTk)\n"
    "  Minutes today ^FU, screen length ^FV\n"
    "\n"
    "Regards,\n"
    "^KF (^KN)\n";

// The std::string around the first literal is needed for the +, as two character pointers cannot
// be added. kAccountFacts is a constant pointer, already set when these strings are built at
// start-up.
const std::string kWarning = std::string(
    "^KSYour subscription is running out\n"
    "Dear ^FW,\n"
    "\n"
    "your subscription to ^KB is running out: ^FL days are left. Please renew\n"
    "before it expires, or your access will be reduced.\n"
    "\n") + kAccountFacts;

const std::string kReduced = std::string(
    "^KSYour access level has been reduced\n"
    "Dear ^FW,\n"
    "\n"
    "your subscription to ^KB has expired and your security level is now ^FO.\n"
    "Renew it and ^KF will restore your access.\n"
    "\n") + kAccountFacts;

// Has no line on remaining days of its own; the credit still appears through the shared ending.
const std::string kMailShot = std::string(
    "^KSNews for every subscriber\n"
    "Dear ^FW,\n"
    "\n"
    "this message goes to every subscriber of ^KB.\n"
    "\n") + kAccountFacts;

// Goes to standard output for --help and to standard error after a wrong command line. The file
// and record sizes are typed into the text and do not follow the constants in bbs, so a changed
// layout means a change here too.
const char* const kUsage =
    "usage: tolvane-sample-bbs [--ra2] [--force] [--drive] DIR\n"
    "  Writes DIR/c, the drive C: of a sample BBS, for TOLVANE_DRIVE_C=DIR/c RA=C:\\RA.\n"
    "  --ra2      RA 2.x files (a 6331-byte CONFIG.RA, 1016-byte user records, 224-byte\n"
    "             board records) in place of RA 1.x ones\n"
    "  --drive    DIR is drive C: itself: writes DIR/Ra, for TOLVANE_DRIVE_C=DIR\n"
    "  --force    write even when DIR is not empty; the sample BBS already there (DIR/c,\n"
    "             or DIR/Ra with --drive) is then replaced as a whole\n"
    "  --help     this text\n"
    "  --version  the version line\n";

// Replaces an existing file. Binary mode matters on Windows, where text mode would add a second CR
// to the CR LF line ends and alter the records. An empty vector gives a file of length zero.
bool Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, since buffered bytes may reach the disk only now; a full disk would
  // otherwise go unnoticed.
  out.close();
  if (!out) {
    std::cerr << "tolvane-sample-bbs: cannot write " << path.string() << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Exit codes: 0 for success, --help and --version, 1 when the directory or a file cannot be used,
// 2 for a wrong command line. Nothing on disk is touched until the arguments have been read in
// full.
int main(int argc, char** argv) {
  bool ra2 = false, force = false, driveItself = false;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Acts as soon as it is met, so later arguments are not looked at, while an unknown option
    // before it still ends with exit code 2.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::string version(bbs::kVersionText);
      // Cuts the trailing blanks off the version text. If it were all blanks, npos + 1 would wrap
      // to 0 and leave an empty string.
      std::cout << "tolvane-sample-bbs " << version.substr(0, version.find_last_not_of(' ') + 1) << "\n";
      return 0;
    }
    if (arg == "--ra2") {
      ra2 = true;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--drive") {
      driveItself = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "tolvane-sample-bbs: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      dirs.push_back(arg);
    }
  }
  // Exactly one directory is required; a second one is refused and not ignored.
  if (dirs.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  const bbs::RaGeneration generation = ra2 ? bbs::RaGeneration::kRa2 : bbs::RaGeneration::kRa1;
  // The directory that stands for C: is DIR/c, or DIR itself with --drive; the paths below hang
  // off it.
  const fs::path dir = dirs[0], drive = driveItself ? dir : dir / "c";
  // Spelled unlike CONFIG.RA's C:\RA\MSGBASE\ and C:\RA\TXTFILES\ on purpose.
  const fs::path ra = drive / "Ra", msgBase = ra / "MsgBase", txtFiles = ra / "TxtFiles";
  // What --force replaces: only the sample's own tree, never the rest of DIR.
  const fs::path sample = driveItself ? ra : drive;
  std::error_code ec;
  // A directory that is missing or empty needs no --force. This test comes before the first write,
  // so a refusal leaves DIR as it was.
  if (fs::exists(dir, ec) && !fs::is_empty(dir, ec)) {
    if (!force) {
      std::cerr << "tolvane-sample-bbs: " << dir.string()
                << " is not empty; give --force to replace its sample BBS (" << sample.string() << ")\n";
      return 1;
    }
    // Removing a tree that does not exist is no error, so --force also works on a directory that
    // holds other files but no sample yet. Removing first keeps files of an earlier sample from
    // mixing with the new ones.
    fs::remove_all(sample, ec);
    if (ec) {
      std::cerr << "tolvane-sample-bbs: cannot remove " << sample.string() << ": " << ec.message() << "\n";
      return 1;
    }
  }
  fs::create_directories(msgBase, ec);
  // Skipped after a failure, because a second call would overwrite ec and hide the first error.
  // Parent directories are made along the way, so the Ra directory needs no call of its own.
  if (!ec) fs::create_directories(txtFiles, ec);
  if (ec) {
    std::cerr << "tolvane-sample-bbs: cannot create " << msgBase.string() << ": " << ec.message() << "\n";
    return 1;
  }

  Bytes users;
  int index = 0;
  for (const SampleUser& u : kUsers) {
    // Both writers get the same user and index; the layout is the one thing that differs.
    Bytes r = ra2 ? Ra2UserRecordBytes(u, index) : Ra1UserRecordBytes(u, index);
    // After the loop the index equals the number of users, which the summary prints.
    ++index;
    // The user file is the records end to end, so a user's place in kUsers fixes the record
    // number.
    users.insert(users.end(), r.begin(), r.end());
  }
  // Goes into MSGINFO.BBS, which has a fixed length even with no messages; the other four message
  // base files are written with no bytes at all.
  Bytes emptyInfo(406, 0);
  // The chain stops at the first file that fails. Write() has already printed the reason by then,
  // and the files written before it stay on disk.
  bool ok = Write(ra / "Config.Ra", ConfigBytes(generation)) &&
            Write(ra / "MESSAGES.RA", BoardBytes(generation)) &&
            Write(msgBase / "Users.Bbs", users) && Write(msgBase / "MSGINFO.BBS", emptyInfo) &&
            Write(msgBase / "MSGIDX.BBS", {}) && Write(msgBase / "MSGTOIDX.BBS", {}) &&
            Write(msgBase / "MSGHDR.BBS", {}) && Write(msgBase / "MSGTXT.BBS", {}) &&
            Write(txtFiles / "TOLVANEW.TPL", TemplateBytes(kWarning)) &&
            Write(txtFiles / "TOLVANER.TPL", TemplateBytes(kReduced)) &&
            Write(txtFiles / "TOLVANEM.TPL", TemplateBytes(kMailShot));
  if (!ok) return 1;

  std::cout << "Sample " << bbs::GenerationName(generation) << " BBS written to " << drive.string() << " ("
            << index << " users):\n";
  // Starts the count again for the listing, which numbers from 1: Sam Sysop is 1 here and user 0
  // in the inspect commands. The mix of std::printf and std::cout keeps its order because the two
  // are synchronized by default.
  index = 0;
  for (const SampleUser& u : kUsers)
    std::printf("  %2d  %-14s credit %5d  security %4d  %s\n", ++index, u.name, u.credit, u.security,
                u.role);
  // The absolute path makes the printed command work from any directory, and the quotes keep a
  // POSIX shell from dropping the backslash. Flags 1, 2 and 3 of group A are the bits kEnabled,
  // kWarned and kLowered; change them together.
  std::cout << "Run Tolvane on it with\n  TOLVANE_DRIVE_C=" << fs::absolute(drive).string()
            << " RA='C:\\RA' tolvane /EA,1 /WA,2 /LA,3 /M1\n";
  return 0;
}
