// Writes a complete sample BBS for a first look at Tolvane: a DOS drive C: tree with
// CONFIG.RA, USERS.BBS, MESSAGES.RA, an empty Hudson message base and the three notice
// templates. The directories on disk are spelled in other letter cases than CONFIG.RA
// names them, as on a DOS share copied to a POSIX host.
//
//   tolvane-sample-bbs DIR     writes DIR/c/Ra/... ; run with
//                              TOLVANE_DRIVE_C=DIR/c RA=C:\RA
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

#include "bbs/bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The flags the demo's account mode uses: /EA,1 /WA,2 /LA,3.
constexpr std::uint8_t kEnabled = 0x01, kWarned = 0x02, kLowered = 0x04;

struct SampleUser {
  const char* name;
  const char* city;
  std::int16_t credit;
  std::int16_t security;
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

Bytes UserRecordBytes(const SampleUser& u, int index) {
  Bytes b(158, 0);
  bbs::PutShortString(b, 0, 35, u.name);
  bbs::PutShortString(b, 36, 25, u.city);
  bbs::PutShortString(b, 62, 15, "SECRET");
  bbs::PutShortString(b, 78, 12, "555-01" + std::to_string(10 + index));
  bbs::PutShortString(b, 91, 12, "555-02" + std::to_string(10 + index));
  bbs::PutShortString(b, 104, 5, index % 2 ? "21:47" : "08:15");
  bbs::PutShortString(b, 110, 8, "03-" + std::string(index % 28 < 9 ? "0" : "") +
                                     std::to_string(index % 28 + 1) + "-90");
  b[119] = static_cast<std::uint8_t>(index & 0x0F);
  for (int i = 0; i < 4; ++i) b[120 + i] = u.flags[i];
  bbs::PutS16le(b, 124, u.credit);
  bbs::PutS16le(b, 128, static_cast<std::int16_t>(index * 7));            // msgsPosted
  bbs::PutS16le(b, 130, static_cast<std::int16_t>(100 + index * 3));      // lastRead
  bbs::PutS16le(b, 132, u.security);
  bbs::PutS16le(b, 134, static_cast<std::int16_t>(10 + index * 11));      // timesCalled
  bbs::PutS16le(b, 136, static_cast<std::int16_t>(index % 5));            // uploads
  bbs::PutS16le(b, 138, static_cast<std::int16_t>(index * 2));            // downloads
  bbs::PutS16le(b, 140, static_cast<std::int16_t>((index % 5) * 120));    // uploadKb
  bbs::PutS16le(b, 142, static_cast<std::int16_t>(index * 250));          // downloadKb
  bbs::PutU16le(b, 144, static_cast<std::uint16_t>(index * 3));           // todayKb
  bbs::PutS16le(b, 146, static_cast<std::int16_t>(index % 60));           // elapsed
  bbs::PutS16le(b, 148, 24);                                              // screenLength
  for (int i = 150; i < 158; ++i) b[i] = static_cast<std::uint8_t>(index * 13 + i);
  return b;
}

Bytes ConfigBytes() {
  Bytes b(3191, 0);
  bbs::PutShortString(b, 812, 60, "C:\\RA\\TXTFILES\\");
  bbs::PutShortString(b, 995, 60, "C:\\RA\\MSGBASE\\");
  bbs::PutU16le(b, 1178, 2);    // zone
  bbs::PutU16le(b, 1180, 250);  // net
  bbs::PutU16le(b, 1182, 42);   // node
  bbs::PutShortString(b, 1258, 40, "The Tolvane Sample BBS");
  bbs::PutShortString(b, 1374, 35, "Sam Sysop");
  return b;
}

// Board 1 is local, board 2 echo mail, board 3 net mail.
Bytes BoardBytes() {
  const char* names[] = {"Local notices", "Echo: general chat", "Netmail"};
  const std::uint8_t types[] = {0, 1, 2};
  Bytes b(128 * 3, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    bbs::PutShortString(b, i * 128, 40, names[i]);
    b[i * 128 + 41] = types[i];
  }
  return b;
}

// Template text: "^F" and "^K" followed by the code's letter stand for the control
// bytes 6 and 11; lines end with CR LF and the file with a DOS end-of-file mark.
Bytes TemplateBytes(const std::string& text) {
  Bytes b;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == 'F' || text[i + 1] == 'K')) {
      b.push_back(text[i + 1] == 'F' ? 6 : 11);
      ++i;
    } else if (text[i] == '\n') {
      b.push_back('\r');
      b.push_back('\n');
    } else {
      b.push_back(static_cast<std::uint8_t>(text[i]));
    }
  }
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

const std::string kMailShot = std::string(
    "^KSNews for every subscriber\n"
    "Dear ^FW,\n"
    "\n"
    "this message goes to every subscriber of ^KB.\n"
    "\n") + kAccountFacts;

bool Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "tolvane-sample-bbs: cannot write " << path.string() << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tolvane-sample-bbs DIR   (writes DIR/c, the drive C: of a sample BBS)\n";
    return 2;
  }
  const fs::path drive = fs::path(argv[1]) / "c";
  // Spelled unlike CONFIG.RA's C:\RA\MSGBASE\ and C:\RA\TXTFILES\ on purpose.
  const fs::path ra = drive / "Ra", msgBase = ra / "MsgBase", txtFiles = ra / "TxtFiles";
  std::error_code ec;
  fs::create_directories(msgBase, ec);
  if (!ec) fs::create_directories(txtFiles, ec);
  if (ec) {
    std::cerr << "tolvane-sample-bbs: cannot create " << msgBase.string() << ": " << ec.message() << "\n";
    return 1;
  }

  Bytes users;
  int index = 0;
  for (const SampleUser& u : kUsers) {
    Bytes r = UserRecordBytes(u, index++);
    users.insert(users.end(), r.begin(), r.end());
  }
  Bytes emptyInfo(406, 0);
  bool ok = Write(ra / "Config.Ra", ConfigBytes()) && Write(ra / "MESSAGES.RA", BoardBytes()) &&
            Write(msgBase / "Users.Bbs", users) && Write(msgBase / "MSGINFO.BBS", emptyInfo) &&
            Write(msgBase / "MSGIDX.BBS", {}) && Write(msgBase / "MSGTOIDX.BBS", {}) &&
            Write(msgBase / "MSGHDR.BBS", {}) && Write(msgBase / "MSGTXT.BBS", {}) &&
            Write(txtFiles / "TOLVANEW.TPL", TemplateBytes(kWarning)) &&
            Write(txtFiles / "TOLVANER.TPL", TemplateBytes(kReduced)) &&
            Write(txtFiles / "TOLVANEM.TPL", TemplateBytes(kMailShot));
  if (!ok) return 1;

  std::cout << "Sample BBS written to " << drive.string() << " (" << index << " users):\n";
  index = 0;
  for (const SampleUser& u : kUsers)
    std::printf("  %2d  %-14s credit %5d  security %4d  %s\n", ++index, u.name, u.credit, u.security,
                u.role);
  std::cout << "Run Tolvane on it with\n  TOLVANE_DRIVE_C=" << fs::absolute(drive).string()
            << " RA='C:\\RA' tolvane /EA,1 /WA,2 /LA,3 /M1\n";
  return 0;
}
