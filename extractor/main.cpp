// Korvane: copies the resource files of a game CD out of its archives into the current folder.
#include <string_view>
#include <vector>

#include "extractor/korvane.h"
#include "platform/console.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  try {
    return korvane::RunKorvane(arguments, console);
  } catch (const platform::ConsoleFailure& failure) {
    platform::ReportError(std::string("Korvane: ") + failure.what());
    return 1;
  }
}
