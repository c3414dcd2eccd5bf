// Korvane: copies the resource files of a game CD out of its archives into the current folder.
#include <string_view>
#include <vector>

#include "extractor/korvane.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  platform::WatchStopSignals();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  try {
    const int status = korvane::RunKorvane(arguments, console);
    // Interrupted: what was begun and not reported is gone; end as the signal would have.
    if (platform::StopRequested()) platform::EndByStopSignal();
    return status;
  } catch (const platform::ConsoleFailure& failure) {
    platform::ReportError(std::string("Korvane: ") + failure.what());
    return 1;
  }
}
