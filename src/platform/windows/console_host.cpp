#include "platform/windows/console_host.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/windows/clock.h"
#include "platform/windows/text.h"

namespace platform {
namespace {

// What the control handler, on a thread of its own, shares with the program.
std::mutex gHoldMutex;
int gHolds = 0;
bool gInterruptPending = false;
std::atomic<bool> gBreakPending{false};
std::atomic<WindowsConsole*> gConsole{nullptr};
bool gKeysTaken = false;
std::wstring gDeleteOnInterrupt;  // under gHoldMutex

// Called with gHoldMutex held.
[[noreturn]] void EndInterrupted() {
  if (!gDeleteOnInterrupt.empty()) DeleteFileW(gDeleteOnInterrupt.c_str());
  if (WindowsConsole* console = gConsole.load()) console->Restore();
  ExitProcess(255);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // With the keyboard taken they are the key 3, as on a PC with break checking off;
      // without it (input from a pipe) they are the interrupt, as SIGINT is on POSIX.
      if (gKeysTaken) {
        gBreakPending = true;
        return TRUE;
      }
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(gHoldMutex);
    if (gHolds == 0) EndInterrupted();
    gInterruptPending = true;
  }
  // An append or the swap is under way: the program ends as soon as it is done. Windows
  // ends the process itself if the section outlasts its grace period.
  for (;;) ::Sleep(1000);
}

std::string Sequence(int a, int b) { return "\x1b[" + std::to_string(a) + ";" + std::to_string(b) + "H"; }

}  // namespace

wchar_t Cp437ToUtf16(unsigned char ch) {
  static const std::vector<wchar_t> table = [] {
    std::vector<wchar_t> t(256);
    for (int i = 0; i < 256; ++i) {
      std::wstring wide = Widened(Cp437ToUtf8(static_cast<std::uint8_t>(i)));
      t[static_cast<std::size_t>(i)] = wide.empty() ? L'?' : wide[0];
    }
    return t;
  }();
  return table[ch];
}

std::unique_ptr<TermCaps> ConsoleSequences(int columns, int rows, bool noColour) {
  auto caps = std::make_unique<TermCaps>();
  caps->clear = "\x1b[H\x1b[2J";
  caps->civis = "\x1b[?25l";
  caps->cnorm = "\x1b[?25h";
  caps->sgr0 = "\x1b[0m";
  caps->bold = "\x1b[1m";
  caps->blink = "\x1b[5m";
  caps->bel = "\x07";
  for (int c = 0; c < 8; ++c) {
    caps->setaf[static_cast<std::size_t>(c)] = "\x1b[" + std::to_string(30 + c) + "m";
    caps->setaf[static_cast<std::size_t>(c + 8)] = "\x1b[" + std::to_string(90 + c) + "m";
    caps->setab[static_cast<std::size_t>(c)] = "\x1b[" + std::to_string(40 + c) + "m";
  }
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      caps->cup[static_cast<std::size_t>((r - 1) * Screen::kColumns + (c - 1))] = Sequence(r, c);
  caps->colours = 16;
  caps->noColour = noColour;
  caps->width = columns;
  caps->height = rows;
  return caps;
}

WindowsConsole::WindowsConsole()
    : out_(GetStdHandle(STD_OUTPUT_HANDLE)), in_(GetStdHandle(STD_INPUT_HANDLE)) {
  DWORD mode = 0;
  outConsole_ = out_ != nullptr && out_ != INVALID_HANDLE_VALUE && GetConsoleMode(out_, &mode);
  if (outConsole_) {
    outMode_ = mode;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    int columns = 0, rows = 0;
    if (GetConsoleScreenBufferInfo(out_, &info)) {
      attributes_ = info.wAttributes;
      columns = info.srWindow.Right - info.srWindow.Left + 1;
      rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    if (GetConsoleCursorInfo(out_, &cursor)) {
      cursorSize_ = static_cast<int>(cursor.dwSize);
      cursorVisible_ = cursor.bVisible != 0;
    }
    // Streamed text and its colours go through the console's own sequences; a console
    // without them (before Windows 10) gets plain text.
    bool sequences = SetConsoleMode(out_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    std::optional<std::string> noColour = EnvironmentValue("NO_COLOR");
    caps_ = ConsoleSequences(columns, rows, noColour && !noColour->empty());
    if (columns > 0 && rows > 0 && (columns < kConsoleColumns || rows < kConsoleRows)) {
      tooSmall_ = "Tolvane: the console has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
                  " rows, the status display needs " + std::to_string(kConsoleColumns) + " and " +
                  std::to_string(kConsoleRows) + ": writing plain text\n";
    }
    display_ = sequences && tooSmall_.empty();
  }
  inConsole_ = in_ != nullptr && in_ != INVALID_HANDLE_VALUE && GetConsoleMode(in_, &mode);
  if (inConsole_) {
    inMode_ = mode;
    // No line editing, no echo, no processed input: Ctrl-C is read as the key 3.
    SetConsoleMode(in_, ENABLE_EXTENDED_FLAGS | (mode & ENABLE_QUICK_EDIT_MODE));
    gKeysTaken = true;
  }
  gConsole = this;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

WindowsConsole::~WindowsConsole() {
  Restore();
  SetConsoleCtrlHandler(OnControl, FALSE);
  gConsole = nullptr;
}

void WindowsConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (inConsole_) SetConsoleMode(in_, inMode_);
  if (outConsole_) {
    if (display_) {
      std::string back = caps_->sgr0 + caps_->cnorm;
      DWORD written = 0;
      WriteConsoleA(out_, back.data(), static_cast<DWORD>(back.size()), &written, nullptr);
    }
    SetConsoleTextAttribute(out_, attributes_);
    CONSOLE_CURSOR_INFO cursor{static_cast<DWORD>(cursorSize_), cursorVisible_ ? TRUE : FALSE};
    SetConsoleCursorInfo(out_, &cursor);
    SetConsoleMode(out_, outMode_);
  }
}

bool WindowsConsole::WriteOut(std::string_view bytes) {
  if (outConsole_) {
    // The console takes UTF-16: the glyphs of code page 437 show whatever its code page.
    std::wstring wide = Widened(bytes);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(out_, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        errno = EIO;
        return false;
      }
      done += written;
    }
    return true;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(out_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
        written == 0) {
      DWORD code = GetLastError();
      errno = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE ? EPIPE : EIO;
      return false;
    }
    done += written;
  }
  return true;
}

bool WindowsConsole::DrawCells(const Screen& screen, bool intensityOnly) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return errno = EIO, false;
  int rows = std::min<int>(Screen::kRows, info.srWindow.Bottom - info.srWindow.Top + 1);
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(Screen::kColumns * rows));
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= Screen::kColumns; ++c) {
      const Cell& cell = screen.At(c, r);
      CHAR_INFO& to = cells[static_cast<std::size_t>((r - 1) * Screen::kColumns + (c - 1))];
      to.Char.UnicodeChar = Cp437ToUtf16(cell.ch);
      // The console's attribute bits are the PC's; its bit 7 is a bright background, not
      // blink, so blink is left out as on a PC with blinking turned off.
      std::uint8_t pc = cell.attribute;
      to.Attributes = intensityOnly ? ((pc & kIntensityBit) ? 0x0F : 0x07) : static_cast<WORD>(pc & 0x7F);
    }
  }
  SMALL_RECT region{info.srWindow.Left, info.srWindow.Top, static_cast<SHORT>(info.srWindow.Left + Screen::kColumns - 1),
                    static_cast<SHORT>(info.srWindow.Top + rows - 1)};
  COORD size{static_cast<SHORT>(Screen::kColumns), static_cast<SHORT>(rows)};
  if (!WriteConsoleOutputW(out_, cells.data(), size, COORD{0, 0}, &region)) return errno = EIO, false;
  int row = std::min(screen.row, rows);
  SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(info.srWindow.Left + screen.column - 1),
                                       static_cast<SHORT>(info.srWindow.Top + row - 1)});
  return true;
}

int WindowsConsole::PollKey() {
  if (gBreakPending.exchange(false)) return 3;
  if (!inConsole_) return -1;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return -1;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(in_, &record, 1, &read) || read == 0) return -1;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    wchar_t ch = key.uChar.UnicodeChar;
    if (ch != 0) return ch < 256 ? static_cast<int>(ch) : 0;
    switch (key.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        continue;  // a modifier alone is no key
      case VK_CANCEL:
        return 3;  // Ctrl-Break read as a key
      default:
        return 0;  // a cursor or function key: one key, not Esc
    }
  }
}

void WindowsConsole::Sound(std::span<const Tone> tones, Console& console) {
  if (!display_) return;
  console.Flush();
  for (const Tone& tone : tones) {
    if (tone.hertz >= 37 && tone.hertz <= 32767)
      Beep(static_cast<DWORD>(tone.hertz), static_cast<DWORD>(std::max(tone.milliseconds, 0)));
    else
      ::Sleep(static_cast<DWORD>(std::max(tone.milliseconds, 0)));
  }
}

void WindowsConsole::Hold() {
  std::lock_guard<std::mutex> lock(gHoldMutex);
  ++gHolds;
}

void WindowsConsole::Release() {
  std::lock_guard<std::mutex> lock(gHoldMutex);
  if (gHolds > 0) --gHolds;
  if (gHolds == 0 && gInterruptPending) EndInterrupted();
}

void WindowsConsole::DeleteOnInterrupt(std::wstring hostPath) {
  std::lock_guard<std::mutex> lock(gHoldMutex);
  gDeleteOnInterrupt = std::move(hostPath);
}

}  // namespace platform
