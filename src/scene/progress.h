#pragma once
// Progress of the long CPU stages (emission, precalculation, the radiance
// mesh): a stage name and a whole percentage, sent to a sink that a front end
// installs. The CPU layers know no windows and no terminals.

#include <cstdint>
#include <functional>

using TProgressHandler = std::function<void(const char* stage, int32_t percent)>;

// An empty handler drops every report (the default).
void SetProgressHandler(TProgressHandler handler);

// A stage that reports its percentage. The report is sent only when the whole
// percentage changes, not once per photon or cell.
struct TProgress {
  const char* Stage;
  int32_t Shown = -1;
};

void ShowProgress(TProgress& progress, int32_t percent);

// Drops (true) or sends again (false) the reports made on the calling
// thread: a stage that runs beside the rendering leaves the caption alone.
void SetProgressQuiet(bool quiet);

// Trunc(done / total * 100 + 0.5), 0 when total is not positive.
int32_t ProgressPercent(double done, double total);
