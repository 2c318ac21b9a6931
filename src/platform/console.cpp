#include "platform/console.h"

#include <cerrno>

namespace platform {

Console::Console(Sink sink, const TermCaps* caps, std::uint8_t normalAttribute)
    : sink_(std::move(sink)), caps_(caps), normal_(normalAttribute) {
  screen_.attribute = normal_;
  screen_.cells.fill(Cell{' ', normal_});
}

void Console::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!sink_(bytes)) {
    int error = errno != 0 ? errno : EIO;
    if (onFailure_) onFailure_(error);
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

void Console::RunBeforeUpdate() {
  if (!beforeUpdate_ || inBeforeUpdate_) return;
  // Whatever the hook does, the rest of the run finds the cursor and attribute it left.
  struct Keep {
    Console& c;
    int column = c.screen_.column, row = c.screen_.row;
    std::uint8_t attribute = c.screen_.attribute;
    ~Keep() {
      c.screen_.column = column;
      c.screen_.row = row;
      c.screen_.attribute = attribute;
      c.inBeforeUpdate_ = false;
    }
  } keep{*this};
  inBeforeUpdate_ = true;
  beforeUpdate_();
}

bool Console::UpdateDue() const {
  if (updateDue_) return updateDue_();
  // Streamed text goes out as it is written.
  if (!fullScreen_) return true;
  if (!caps_) return false;
  return !direct_ || RefreshDue(NowMs());
}

void Console::Write(std::string_view cp437) {
  RunBeforeUpdate();
  bool changed = screen_.PutText(cp437);
  if (caps_) {
    // A full screen that already shows this text has nothing new for the terminal.
    if (changed || !fullScreen_) TerminalWrite(cp437);
  } else if (!fullScreen_) {
    SendPlainText(cp437);
    plainLineOpen_ = true;
  }
}

void Console::LineEnd() {
  RunBeforeUpdate();
  screen_.LineEnd();
  if (caps_) {
    TerminalLineEnd();
  } else if (!fullScreen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
}

void Console::MoveTo(int column, int row) {
  screen_.MoveTo(column, row);
  if (caps_) TerminalMoveTo();
  // A stream has no positions: text after a move starts on a line of its own.
  if (!caps_ && !fullScreen_ && plainLineOpen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
}

void Console::Clear() {
  RunBeforeUpdate();
  screen_.Clear();
  if (!caps_ && plainLineOpen_) {
    Send("\n");
    plainLineOpen_ = false;
  }
  fullScreen_ = true;
  if (caps_) TerminalClear();
}

void Console::SetColour(int number) {
  screen_.SetColour(number);
  if (caps_) TerminalAttribute();
}

void Console::HighIntensity() {
  screen_.HighIntensity();
  if (caps_) TerminalAttribute();
}

void Console::LowIntensity() {
  screen_.LowIntensity();
  if (caps_) TerminalAttribute();
}

void Console::NormalIntensity() {
  screen_.attribute = normal_;
  if (caps_) TerminalAttribute();
}

void Console::SetDirectVideo(bool on) {
  if (direct_ && !on) Flush();
  direct_ = on;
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

void Console::SetCursorShape(CursorShape shape) {
  cursor_ = shape;
  if (caps_) TerminalCursor();
}

void Console::PutCells(int column, int row, std::span<const Cell> cells) {
  RunBeforeUpdate();
  if (!screen_.PutCells(column, row, cells)) return;
  if (caps_ && fullScreen_) {
    dirty_ = true;
    TerminalFlush(!direct_);
  }
}

void Console::Flush() {
  if (caps_) {
    TerminalFlush(true);
  } else {
    RunBeforeUpdate();
  }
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

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  if (caps_) {
    TerminalFinish();
    return;
  }
  RunBeforeUpdate();
  if (!fullScreen_) return;
  // The display's last state, as the nightly log should show it.
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string text = screen_.RowText(r);
    if (text.empty()) continue;
    SendPlainText(text);
    Send("\n");
  }
}

}  // namespace platform
