// Removing the partial output on a signal. The handler may call only
// async-signal-safe functions: the path waits in a fixed buffer, and the
// signal is raised again with its default action once the file is gone.
#include "partial_output.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const int WATCHED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

char PartialPath[4096];
volatile std::sig_atomic_t PartialSet = 0;

void RemovePartialAndEnd(int signal) {
  if (PartialSet) unlink(PartialPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : WATCHED_SIGNALS) {
    struct sigaction action, old;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemovePartialAndEnd;
    sigemptyset(&action.sa_mask);
    // A signal that the caller had ignored (nohup, a background job of a
    // shell without job control) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void WatchPartialOutput(const std::string& path) {
  InstallHandlers();
  PartialSet = 0;
  if (path.size() >= sizeof PartialPath) return;  // no such path gets this far
  std::memcpy(PartialPath, path.c_str(), path.size() + 1);
  PartialSet = 1;
}

void ForgetPartialOutput() { PartialSet = 0; }
