// Korvane: copies the resource files of a game CD out of its archives into the current folder.
#include <string_view>
#include <vector>

#include "extractor/korvane.h"
#include "platform/console.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  platform::WatchStopSignals();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  const int status = korvane::RunReportingFailure(arguments, console);
  // Interrupted: what was begun and not reported is gone; end as the signal would have.
  if (platform::StopRequested()) platform::EndByStopSignal();
  return status;
}
