// Terminal output of the console. Before the first clear the terminal is a stream at
// its own cursor (the video service); after it the terminal shows the model, redrawn
// through the renderer at once, or at most every kRefreshMs under direct video. A
// display drawn in colour paints every cell with its PC background, so it reads as the
// PC showed it whatever the terminal's own theme.
#include <cerrno>

#include "platform/console.h"
#include "platform/render.h"

namespace platform {

Style Console::TerminalStyle() const {
  if (monochrome_ || caps_->noColour) return Style{ColourMode::kIntensity, normal_};
  bool backgrounds = !caps_->setab[0].empty();
  return Style{fullScreen_ && backgrounds ? ColourMode::kFull : ColourMode::kForeground, normal_};
}

void Console::TerminalWrite(std::string_view cp437) {
  if (fullScreen_) {
    dirty_ = true;
    TerminalFlush(!direct_);
    return;
  }
  Style style = TerminalStyle();
  int rendition = RenditionOf(screen_.attribute, style);
  std::string out;
  if (term_.rendition != rendition) {
    out = RenditionBytes(screen_.attribute, style, *caps_);
    term_.rendition = rendition;
  }
  for (unsigned char ch : cp437) out += Cp437ToUtf8(ch);
  Send(out);
}

void Console::TerminalLineEnd() {
  if (fullScreen_) {
    dirty_ = true;
    TerminalFlush(!direct_);
    return;
  }
  Send("\n");
}

void Console::TerminalMoveTo() {
  if (fullScreen_) {
    dirty_ = true;
    // A move changes no cell: under direct video it waits for the next update.
    if (!direct_) TerminalFlush(true);
    return;
  }
  Send(CursorTo(*caps_, screen_.column, screen_.row));
}

// The rendition is set with the next text that needs it.
void Console::TerminalAttribute() {}

void Console::TerminalClear() {
  shownValid_ = false;
  dirty_ = true;
  TerminalFlush(!direct_);
}

void Console::TerminalFlush(bool force) {
  if (!fullScreen_ || !dirty_) return;
  std::int64_t now = NowMs();
  if (!force && !RefreshDue(now)) return;
  Style style = TerminalStyle();
  if (cellDisplay_) {
    // The console's own cells: the first draw clears what the stream left around them.
    if (!shownValid_) Send(caps_->sgr0 + caps_->clear);
    shownValid_ = true;
    if (Good() && !cellDisplay_(screen_, style.mode == ColourMode::kIntensity)) failure_ = errno != 0 ? errno : EIO;
    shown_ = screen_;
    dirty_ = false;
    lastFlushMs_ = now;
    return;
  }
  std::string out;
  const Screen* shown = &shown_;
  if (!shownValid_) {
    // Clear in the default rendition so no colour is left on the blank screen.
    out = caps_->sgr0 + caps_->clear;
    shownValid_ = true;
    if (style.mode == ColourMode::kFull) {
      // The terminal's own background is no PC colour: every cell is painted.
      term_ = TermState{1, 1, -1};
      shown = nullptr;
    } else {
      shown_.cells.fill(Cell{' ', normal_});
      term_ = TermState{1, 1, RenditionOf(normal_, style)};
    }
  }
  out += RenderChanges(shown, screen_, style, *caps_, term_);
  shown_ = screen_;
  dirty_ = false;
  lastFlushMs_ = now;
  Send(out);
}

void Console::TerminalCursor() {
  // What is drawn goes first, so the cursor changes where the operator expects it.
  TerminalFlush(true);
  Send(cursor_.start == kCursorHiddenStart ? caps_->civis : caps_->cnorm);
}

void Console::TerminalFinish() {
  TerminalFlush(true);
  Send(caps_->sgr0);
  Style style = TerminalStyle();
  term_.rendition = style.mode == ColourMode::kFull ? -1 : RenditionOf(normal_, style);
}

}  // namespace platform
