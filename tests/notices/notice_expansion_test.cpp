/*
 * Checks how a template is expanded into the body and subject of a notice. Expand() feeds a
 * template string, a sample user, system settings and a ticking clock to notices::ExpandNotice,
 * and the tests compare the result byte for byte. In a template, byte 0x06 plus a letter inserts a
 * value of the user, while 0x0B plus a letter inserts a system value or the clock, or sets the
 * subject. Expected bodies end in fixed closing lines, whose 20 bytes count towards the limit of
 * 8192.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notices/templates.h"
#include "bbs/date_text.h"

namespace {

using notices::Template;

const std::string kClosing = std::string("\r\r--- Tolvane v1.1 \r");

bbs::UserRecord Record() {
  bbs::UserRecord r;
  r.name = "JOHN SMITH";
  r.city = "Springfield";
  r.lastDate = "03-06-90";
  r.lastTime = "12:34";
  r.credit = -3;
  r.msgsPosted = 12;
  r.lastRead = 345;
  r.security = 5;
  r.timesCalled = 77;
  r.uploads = 8;
  r.uploadKb = 30000;
  r.downloads = -1;
  r.downloadKb = -32768;
  r.elapsed = 42;
  r.screenLength = 24;
  return r;
}

bbs::SystemConfig Config() {
  bbs::SystemConfig c;
  c.systemName = "The Test Board";
  c.sysopName = "Sam Sysop";
  return c;
}

// A clock that moves on one second with every reading.
struct TickingClock {
  platform::DateTime t{1999, 12, 31, 23, 59, 58};
  int readings = 0;
  platform::DateTime operator()() {
    platform::DateTime now = t;
    // There is no carry into the minute: starting from 58, the third reading has second 60, and
    // the clock test expects it so.
    ++t.second;
    ++readings;
    return now;
  }
};

notices::ExpandedNotice Expand(const std::string& tpl, const bbs::UserRecord& record = Record(),
                               const bbs::SystemConfig& config = Config()) {
  std::vector<std::uint8_t> bytes(tpl.begin(), tpl.end());
  TickingClock clock;
  return notices::ExpandNotice(bytes, "Default", record, config, std::ref(clock));
}

std::string Body(const notices::ExpandedNotice& n) { return std::string(n.body.begin(), n.body.end()); }

TEST(NoticeExpansion, TableOfTemplates) {
  struct Case {
    const char* what;
    std::string tpl;
    std::string body;  // before the closing lines
    std::string subject;
  };
  // A literal is split after the code byte where the next letter is a hex digit, because \x06A
  // would be read as the single byte 0x6A. Letters such as L or W need no split.
  const std::vector<Case> cases = {
      {"empty template", "", "", "Default"},
      {"plain text with CR LF kept", "Line one\r\nLine two\r\n", "Line one\r\nLine two\r\n", "Default"},
      {"^F A and ^F B", "\x06" "A of \x06" "B", "JOHN SMITH of Springfield", "Default"},
      {"lower-case letters", "\x06" "a/\x06" "w/\x0b" "b/\x0b" "n", "JOHN SMITH/JOHN/The Test Board/Sam Sysop",
       "Default"},
      {"dates and times of the record", "\x06" "F \x06" "G", "03-06-90 12:34", "Default"},
      {"numbers, signed", "\x06L \x06M \x06N \x06O \x06P \x06Q \x06R \x06S \x06T \x06U \x06V",
       "-3 12 345 5 77 8 30000 -1 -32768 42 24", "Default"},
      {"first word", "Dear \x06W,", "Dear JOHN,", "Default"},
      {"system codes", "\x0b" "B by \x0b" "N (\x0b" "F)", "The Test Board by Sam Sysop (Sam)", "Default"},
      {"unknown codes vanish", "a\x06Xb\x0b" "Ac\x06" "9d\x06 e", "abcde", "Default"},
      {"Ctrl-F takes the CR as its letter", "one\x06\rtwo\r", "onetwo\r", "Default"},
      {"Ctrl-Z dropped", "Bye\r\x1a", "Bye\r", "Default"},
      {"code byte at the end dropped", "Bye\x06", "Bye", "Default"},
      {"^K S on the first line with CR LF", "\x0bSYour account\r\nBody\r\n", "Body\r\n", "Your account"},
      {"^K S lower case, text before it kept", "Hi \x0bs Sub\rRest", "Hi Rest", " Sub"},
      {"^K S keeps control bytes", "\x0bS\x06" "A\r", "", "\x06" "A"},
      {"last ^K S wins", "\x0bSOne\r\x0bSTwo\r", "", "Two"},
      {"empty ^K S", "\x0bS\rX", "X", ""},
      {"^K S without CR takes the rest", "Body\r\x0bSTail end\x1a", "Body\r", "Tail end"},
      {"75-character subject cut to 69", "\x0bS" + std::string(75, 'q') + "\rX", "X", std::string(69, 'q')},
      {"69-character subject kept", "\x0bS" + std::string(69, 'q') + "\r", "", std::string(69, 'q')},
      {"70-character subject cut", "\x0bS" + std::string(70, 'q') + "\r", "", std::string(69, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notices::ExpandedNotice n = Expand(c.tpl);
    EXPECT_EQ(Body(n), c.body + kClosing);
    EXPECT_EQ(n.subject, c.subject);
  }
}

TEST(NoticeExpansion, ClockIsReadOncePerCode) {
  std::string tpl = "\x0bI \x0bJ \x0bI";
  std::vector<std::uint8_t> bytes(tpl.begin(), tpl.end());
  TickingClock clock;
  // The clock goes in by reference; with a copy the readings would be counted elsewhere and
  // clock.readings would stay 0.
  notices::ExpandedNotice n = notices::ExpandNotice(bytes, "S", Record(), Config(), std::ref(clock));
  EXPECT_EQ(clock.readings, 3);
  platform::DateTime a{1999, 12, 31, 23, 59, 58}, b{1999, 12, 31, 23, 59, 59}, c{1999, 12, 31, 23, 59, 60};
  EXPECT_EQ(Body(n), bbs::TimeHHMMSS(a) + " " + bbs::DateDDMonYY(b) + " " +
                         bbs::TimeHHMMSS(c) + kClosing);
}

TEST(NoticeExpansion, EmptyTemplateGivesTheTwentyByteClosing) {
  notices::ExpandedNotice n = Expand("");
  EXPECT_EQ(n.body.size(), 20u);
  EXPECT_EQ(Body(n), "\r\r--- Tolvane v1.1 \r");
}

TEST(NoticeExpansion, OneWordNameGivesEmptyFirstWord) {
  bbs::UserRecord r = Record();
  r.name = "SYSOP";
  bbs::SystemConfig c = Config();
  c.sysopName = "Sam";
  // A first word needs a space after it. "SYSOP" and "Sam" have none, so both codes insert nothing
  // and just the punctuation around them remains.
  EXPECT_EQ(Body(Expand("Dear \x06W, \x0b" "F.", r, c)), "Dear , ." + kClosing);
}

TEST(NoticeExpansion, InsertedTextIsCutTo79) {
  bbs::SystemConfig c = Config();
  c.systemName = std::string(100, 'B');
  c.sysopName = std::string(90, 'N') + " X";
  // The first word is looked for in the whole name and cut afterwards. Here the space stands after
  // 90 letters; cutting to 79 first would lose it, and the last code would insert nothing.
  EXPECT_EQ(Body(Expand("\x0b" "B|\x0bN|\x0b" "F", Record(), c)),
            std::string(79, 'B') + "|" + std::string(79, 'N') + "|" + std::string(79, 'N') + kClosing);
}

TEST(NoticeExpansion, UnknownCodesAreReported) {
  notices::ExpandedNotice n = Expand("a\x06Xb\x0b" "A\x06" "A\x06");
  // Offsets point at the code byte, not its letter: X is reported at 1 and ^K A at 4. The valid ^F
  // A at 6 is left out, and the lone code byte at the end counts as unknown at 8.
  EXPECT_EQ(n.unknownCodeOffsets, (std::vector<std::size_t>{1, 4, 8}));
}

TEST(NoticeExpansion, BodyNeverPasses8192AndKeepsItsClosing) {
  bbs::SystemConfig c = Config();
  c.systemName = std::string(79, 'B');
  std::string tpl;
  // 2000 names of 79 letters make 158000 bytes, far past the limit. The body keeps 8192 - 20 =
  // 8172 of them, and the template is still read to its end, since the subject set after them is
  // found.
  for (int i = 0; i < 2000; ++i) tpl += "\x0b" "B";
  tpl += "\x0bSLate subject\r";
  notices::ExpandedNotice n = Expand(tpl, Record(), c);
  ASSERT_EQ(n.body.size(), 8192u);
  EXPECT_EQ(Body(n), std::string(8192 - 20, 'B') + kClosing);
  EXPECT_EQ(n.subject, "Late subject");

  // A body that just fits is not cut.
  std::string fits(8172, 'x');
  // 8172 bytes and the 20 of the closing make exactly 8192, so the extra "y" is what gets dropped.
  EXPECT_EQ(Body(Expand(fits)), fits + kClosing);
  EXPECT_EQ(Body(Expand(fits + "y")), fits + kClosing);
}

TEST(NoticeExpansion, DefaultSubjects) {
  EXPECT_EQ(notices::DefaultSubject(Template::kWarning, false), "Re: Subscription Renewal");
  EXPECT_EQ(notices::DefaultSubject(Template::kWarning, true), "Re: MailShot Message");
  EXPECT_EQ(notices::DefaultSubject(Template::kReduced, false), "Re: Access Level");
}

}  // namespace
