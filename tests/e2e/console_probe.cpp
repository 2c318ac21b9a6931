// A small program over the POSIX console for the terminal tests: draws positioned
// coloured text under direct video, hides the cursor, then shows each key it gets
// until 'q' ('b' beeps); with --once it ends at once, with --beep after one beep.
#include <unistd.h>

#include <string>

#include "platform/posix/platform.h"

int main(int argc, char** argv) {
  bool once = argc > 1 && std::string(argv[1]) == "--once";
  bool beep = argc > 1 && std::string(argv[1]) == "--beep";
  auto plat = platform::StartPosixPlatform();
  platform::Console& con = plat->TheConsole();
  con.Write("Starting");
  con.LineEnd();
  con.SetDirectVideo(true);
  con.Clear();
  con.MoveTo(10, 5);
  con.SetColour(1);
  con.Write("Blue");
  con.MoveTo(20, 6);
  con.SetColour(12);
  con.Write("Light red");
  con.MoveTo(1, 8);
  con.SetColour(30);  // yellow, blinking
  con.Write("Blink");
  con.MoveTo(1, 10);
  con.NormalIntensity();
  con.Write("Name: A\x1b[2JB\x07");
  platform::CursorShape saved = con.GetCursorShape();
  con.SetCursorShape({platform::kCursorHiddenStart, saved.end});
  con.MoveTo(1, 11);
  con.Write("READY");
  con.Flush();
  int row = 12;
  while (!once && !beep) {
    int key = plat->PollKey();
    if (key < 0) {
      ::usleep(2000);
      continue;
    }
    if (key == 'q') break;
    if (key == 'b') {
      const platform::Tone tones[] = {{440, 150}, {880, 100}};
      plat->Sound(tones);
      con.MoveTo(1, row++);
      con.Write("Beeped");
      con.Flush();
      continue;
    }
    con.MoveTo(1, row++);
    con.Write("Key " + std::to_string(key));
    con.Flush();
  }
  con.SetCursorShape(saved);
  con.MoveTo(1, 24);
  con.Write("Done");
  if (beep) {
    const platform::Tone tones[] = {{440, 500}};
    plat->Sound(tones);
  }
  con.Finish();
  return 0;
}
