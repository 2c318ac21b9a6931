// Stands in for tolvane.exe to test the batch file: ends with the exit code that
// TOLVANE_TEST_EXIT gives.
#include <cstdlib>

int main() {
  const char* code = std::getenv("TOLVANE_TEST_EXIT");
  return code ? std::atoi(code) : 0;
}
