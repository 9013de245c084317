// The file that the builder is writing (OUT.exe.part) until it takes its
// final name: removed when the builder is interrupted (Ctrl-C) or
// terminated, as it is on any failure, so that nothing half-written is left.
#ifndef KELVOR_BUILDER_PARTIAL_OUTPUT_H
#define KELVOR_BUILDER_PARTIAL_OUTPUT_H

#include <string>

// From now on `path` is removed when SIGINT, SIGTERM or SIGHUP ends the
// builder (each signal then ends it as it would have without the handler).
void WatchPartialOutput(const std::string& path);

// The file has its final name or is removed already: nothing to remove.
void ForgetPartialOutput();

#endif
