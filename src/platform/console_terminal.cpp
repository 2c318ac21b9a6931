// Terminal output of the console. Before the first clear the terminal is a stream at
// its own cursor (the video service); after it the terminal shows the model, redrawn
// through the renderer at once, or at most every kRefreshMs under direct video.
#include <time.h>

#include "platform/console.h"
#include "platform/render.h"

namespace platform {

std::int64_t Console::NowMs() const {
  if (clock_) return clock_();
  // Asked on every change of a large pass: the coarse clock is a few nanoseconds where
  // the precise one costs tens, and its resolution is far finer than the refresh period.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Console::TerminalWrite(std::string_view cp437) {
  if (fullScreen_) {
    dirty_ = true;
    TerminalFlush(!direct_);
    return;
  }
  int rendition = RenditionOf(screen_.attribute);
  std::string out;
  if (term_.rendition != rendition) {
    out = RenditionBytes(screen_.attribute, normal_, *caps_);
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
  if (!force && now - lastFlushMs_ < kRefreshMs) return;
  std::string out;
  if (!shownValid_) {
    // Clear in the default rendition so no colour is left on the blank screen.
    out = caps_->sgr0 + caps_->clear;
    shown_.cells.fill(Cell{' ', normal_});
    term_ = TermState{1, 1, RenditionOf(normal_)};
    shownValid_ = true;
  }
  out += RenderChanges(shown_, screen_, normal_, *caps_, term_);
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
  term_.rendition = RenditionOf(normal_);
}

}  // namespace platform
