#include "platform/console.h"

#include <cerrno>

namespace platform {

Console::Console(Sink sink, const TermCaps* caps, std::uint8_t normalAttribute)
    : sink_(std::move(sink)), caps_(caps), normal_(normalAttribute) {
  screen_.attribute = normal_;
  screen_.cells.fill(Cell{' ', normal_});
}

void Console::Send(std::string_view bytes) {
  // After a failed write nothing more reaches the operator: the night is ending.
  if (bytes.empty() || !Good()) return;
  if (!sink_(bytes)) {
    failure_ = errno != 0 ? errno : EIO;
    return;
  }
  bytesSent_ += bytes.size();
}

void Console::SendPlainText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (unsigned char ch : cp437) out += Cp437ToUtf8(ch);
  Send(out);
}

bool Console::UpdateDue() const {
  // Streamed text goes out as it is written.
  if (!fullScreen_) return true;
  if (!caps_) return false;
  return !direct_ || RefreshDue(NowMs());
}

bool Console::Write(std::string_view cp437) {
  bool changed = screen_.PutText(cp437);
  if (caps_) {
    // A full screen that already shows this text has nothing new for the terminal.
    if (changed || !fullScreen_) TerminalWrite(cp437);
  } else if (!fullScreen_) {
    SendPlainText(cp437);
    plainLineOpen_ = true;
  }
  return Good();
}

bool Console::LineEnd() {
  screen_.LineEnd();
  if (caps_) {
    TerminalLineEnd();
  } else if (!fullScreen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
  return Good();
}

bool Console::MoveTo(int column, int row) {
  screen_.MoveTo(column, row);
  if (caps_) TerminalMoveTo();
  // A stream has no positions: text after a move starts on a line of its own.
  if (!caps_ && !fullScreen_ && plainLineOpen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
  return Good();
}

bool Console::Clear() {
  screen_.Clear();
  if (!caps_ && plainLineOpen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
  fullScreen_ = true;
  if (caps_) TerminalClear();
  return Good();
}

bool Console::SetColour(int number) {
  screen_.SetColour(number);
  if (caps_) TerminalAttribute();
  return Good();
}

bool Console::HighIntensity() {
  screen_.HighIntensity();
  if (caps_) TerminalAttribute();
  return Good();
}

bool Console::LowIntensity() {
  screen_.LowIntensity();
  if (caps_) TerminalAttribute();
  return Good();
}

bool Console::NormalIntensity() {
  screen_.attribute = normal_;
  if (caps_) TerminalAttribute();
  return Good();
}

bool Console::SetDirectVideo(bool on) {
  if (direct_ && !on) Flush();
  direct_ = on;
  return Good();
}

void Console::SetMonochrome(bool on) {
  if (monochrome_ == on) return;
  bool wasColour = caps_ && TerminalStyle().mode != ColourMode::kIntensity;
  monochrome_ = on;
  if (!caps_ || wasColour == (TerminalStyle().mode != ColourMode::kIntensity)) return;
  // What the terminal shows is in the other form now: the display goes out again whole.
  term_.rendition = -1;
  if (fullScreen_) {
    shownValid_ = false;
    dirty_ = true;
    TerminalFlush(!direct_);
  }
}

bool Console::SetCursorShape(CursorShape shape) {
  cursor_ = shape;
  if (caps_) TerminalCursor();
  return Good();
}

bool Console::PutCells(std::span<const Cell> cells, std::size_t advance) {
  const bool changed = screen_.PutCells(screen_.column, screen_.row, cells);
  screen_.Advance(advance);
  // Like text, cells the screen already shows have nothing new for the terminal.
  if (changed && caps_ && fullScreen_) {
    dirty_ = true;
    TerminalFlush(!direct_);
  }
  return Good();
}

bool Console::Flush() {
  if (caps_) TerminalFlush(true);
  return Good();
}

void Console::Redraw() {
  if (!caps_ || finished_) return;
  term_ = TermState{};
  if (fullScreen_) {
    shownValid_ = false;
    dirty_ = true;
    TerminalFlush(true);
  }
  if (cursor_.start == kCursorHiddenStart) Send(caps_->civis);
}

bool Console::Finish() {
  if (finished_) return Good();
  finished_ = true;
  if (caps_) {
    TerminalFinish();
    return Good();
  }
  if (!fullScreen_) return Good();
  // The display's last state, as the nightly log should show it.
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string text = screen_.RowText(r);
    if (text.empty()) continue;
    SendPlainText(text);
    Send("\n");
  }
  return Good();
}

bool Console::WritePlainLine(std::string_view utf8) {
  if (caps_) return Good();
  if (plainLineOpen_ && !fullScreen_) Send("\n");
  plainLineOpen_ = false;
  std::string line(utf8);
  line += '\n';
  Send(line);
  return Good();
}

}  // namespace platform
