#pragma once
// Prints the benchmark's figures as Markdown tables: every figure of stelvaned and the
// window beside str2str's from the same run, the ratio, and each target with pass or fail.
#include <ostream>

#include "bench/relay/BenchPlan.h"

namespace bench {

// Returns the number of targets missed (a run that could not be measured counts as missed).
int PrintReport(const BenchOptions& options, const BenchResults& results, std::ostream& out);

}  // namespace bench
