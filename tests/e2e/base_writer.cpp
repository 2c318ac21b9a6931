// A second writer of a Hudson base for the tests, appending the way the BBS's other
// writers do: the five files opened shared, and around each append an open-file-
// description write lock on msginfo.bbs past its record, msginfo.bbs read afresh, text,
// header, to-index, index and msginfo.bbs written, then the lock released.
//
//   base_writer DIR COUNT [--pause MS] [--hold MS] [--byte 406|407] [--board B]
//
// Appends COUNT messages to the base in DIR, printing each one's number. --pause sleeps
// between appends, --hold keeps the lock that long after each append's writes, --byte
// locks that one byte instead of bytes 406 and 407, --board posts there (default 1).
// With COUNT 0 it takes the lock, prints "locked", holds it and lets go.
// Exit codes: 0 done, 1 usage, 2 a system call failed, 3 the base is not whole.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bbs/hudson_records.h"

namespace {

using namespace bbs;

enum { kInfo, kToIdx, kIdx, kHdr, kTxt, kFiles };
constexpr std::array<const char*, kFiles> kNames{"msginfo.bbs", "msgtoidx.bbs", "msgidx.bbs",
                                                  "msghdr.bbs", "msgtxt.bbs"};

struct Options {
  std::string dir;
  long count = 0, pauseMs = 0, holdMs = 0, board = 1;
  long lockStart = 406, lockLength = 2;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "base_writer: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: base_writer DIR COUNT [--pause MS] [--hold MS] [--byte 406|407] [--board B]\n");
  std::exit(1);
}

// The host name of a base file in DIR, in whatever letter case it has there.
std::string FindFile(const std::string& dir, const char* name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) Die("listing " + dir);
  std::string found;
  while (dirent* e = ::readdir(d))
    if (::strcasecmp(e->d_name, name) == 0) found = dir + "/" + e->d_name;
  ::closedir(d);
  if (found.empty()) {
    errno = ENOENT;
    Die(std::string("finding ") + name);
  }
  return found;
}

void Sleep(long ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void SetLock(int fd, const Options& o, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = o.lockStart;
  lock.l_len = o.lockLength;
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0)
    if (errno != EINTR) Die(type == F_UNLCK ? "unlocking" : "locking");
}

void ReadAt(int fd, std::int64_t at, std::span<std::uint8_t> into) {
  if (::pread(fd, into.data(), into.size(), at) != static_cast<ssize_t>(into.size())) {
    if (errno == 0) errno = EIO;
    Die("reading");
  }
}

void WriteAt(int fd, std::int64_t at, std::span<const std::uint8_t> bytes) {
  if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
    if (errno == 0) errno = ENOSPC;
    Die("writing");
  }
}

std::int64_t SizeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Die("measuring");
  return st.st_size;
}

std::string Two(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + char('0' + v % 10); }

// Appends one message under the lock already held; returns its number.
std::uint16_t Append(const std::array<int, kFiles>& fds, const Options& o, long k) {
  std::array<std::uint8_t, kBaseInfoSize> infoBytes{};
  ReadAt(fds[kInfo], 0, infoBytes);
  BaseInfo info = DecodeBaseInfo(infoBytes);
  std::int64_t hdr = SizeOf(fds[kHdr]), idx = SizeOf(fds[kIdx]), to = SizeOf(fds[kToIdx]),
               txt = SizeOf(fds[kTxt]);
  std::int64_t records = hdr / static_cast<std::int64_t>(kMsgHeaderSize);
  if (hdr % kMsgHeaderSize != 0 || idx != records * static_cast<std::int64_t>(kMsgIndexEntrySize) ||
      to != records * static_cast<std::int64_t>(kMsgToIndexEntrySize) || txt % kTextBlockSize != 0) {
    std::fprintf(stderr, "base_writer: the base in %s is not whole; nothing appended\n", o.dir.c_str());
    std::exit(3);
  }
  const auto number = static_cast<std::uint16_t>(info.highMsg + 1);

  // Two blocks of text, so that a message's text can be told from its neighbours'.
  std::string text = "Message " + std::to_string(number) + ", append " + std::to_string(k) +
                     " of the second writer.\r";
  while (text.size() < 300) text += "All work and no play.\r";
  std::size_t blocks = (text.size() + kTextBlockRoom - 1) / kTextBlockRoom;
  std::vector<std::uint8_t> textBytes(blocks * kTextBlockSize);
  for (std::size_t b = 0; b < blocks; ++b) {
    TextBlock block;
    std::string part = text.substr(b * kTextBlockRoom, kTextBlockRoom);
    block.length = static_cast<std::uint8_t>(part.size());
    std::copy(part.begin(), part.end(), block.text.begin());
    EncodeTextBlock(block, std::span(textBytes).subspan(b * kTextBlockSize));
  }
  WriteAt(fds[kTxt], txt, textBytes);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  MsgHeader h;
  h.msgNum = number;
  h.startBlock = static_cast<std::uint16_t>(txt / static_cast<std::int64_t>(kTextBlockSize));
  h.numBlocks = static_cast<std::uint16_t>(blocks);
  h.msgAttr = kAttrLocal;
  h.board = static_cast<std::uint8_t>(o.board);
  h.postTime = Two(local.tm_hour) + ":" + Two(local.tm_min);
  h.postDate = Two(local.tm_mon + 1) + "-" + Two(local.tm_mday) + "-" + Two(local.tm_year % 100);
  h.whoTo = "ALL";
  h.whoFrom = "SECOND WRITER";
  h.subject = "Writer message " + std::to_string(k);
  std::array<std::uint8_t, kMsgHeaderSize> hb{};
  EncodeMsgHeader(h, hb);
  WriteAt(fds[kHdr], hdr, hb);
  std::array<std::uint8_t, kMsgToIndexEntrySize> tb{};
  EncodeMsgToIndexEntry({h.whoTo}, tb);
  WriteAt(fds[kToIdx], to, tb);
  std::array<std::uint8_t, kMsgIndexEntrySize> ib{};
  EncodeMsgIndexEntry({number, h.board}, ib);
  WriteAt(fds[kIdx], idx, ib);

  if (info.lowMsg == 0) info.lowMsg = number;
  info.highMsg = number;
  ++info.totalActive;
  ++info.activeOnBoard[o.board - 1];
  EncodeBaseInfo(info, infoBytes);
  WriteAt(fds[kInfo], 0, infoBytes);
  return number;
}

long Number(const char* text, long low, long high) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) Usage();
  return v;
}

Options Parse(int argc, char** argv) {
  if (argc < 3) Usage();
  Options o;
  o.dir = argv[1];
  o.count = Number(argv[2], 0, 32767);
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) Usage();
    std::string flag = argv[i];
    if (flag == "--pause") {
      o.pauseMs = Number(argv[i + 1], 0, 3600000);
    } else if (flag == "--hold") {
      o.holdMs = Number(argv[i + 1], 0, 3600000);
    } else if (flag == "--byte") {
      o.lockStart = Number(argv[i + 1], 406, 407);
      o.lockLength = 1;
    } else if (flag == "--board") {
      o.board = Number(argv[i + 1], 1, kBoardCount);
    } else {
      Usage();
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  std::array<int, kFiles> fds{};
  for (int f = 0; f < kFiles; ++f) {
    std::string path = FindFile(o.dir, kNames[f]);
    fds[f] = ::open(path.c_str(), O_RDWR);
    if (fds[f] < 0) Die("opening " + path);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (o.count == 0) {
    SetLock(fds[kInfo], o, F_WRLCK);
    std::printf("locked\n");
    Sleep(o.holdMs);
    SetLock(fds[kInfo], o, F_UNLCK);
    return 0;
  }
  for (long k = 1; k <= o.count; ++k) {
    if (k > 1) Sleep(o.pauseMs);
    SetLock(fds[kInfo], o, F_WRLCK);
    std::uint16_t number = Append(fds, o, k);
    Sleep(o.holdMs);
    SetLock(fds[kInfo], o, F_UNLCK);
    std::printf("%u\n", number);
  }
  for (int fd : fds) ::close(fd);
  return 0;
}
