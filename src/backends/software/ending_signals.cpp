// Ending signals through a self-pipe, with a grace timer.
#include "backends/software/ending_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

namespace toddle::software {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

void EndNow(int) { _exit(0); }

void OnEndingSignal(int) {
  const int saved = errno;
  if (g_pipe[1] < 0) _exit(0);
  if (!g_signalled) {
    g_signalled = 1;
    itimerval grace{};
    grace.it_value.tv_sec = EndingSignals::kGraceMs / 1000;
    grace.it_value.tv_usec = (EndingSignals::kGraceMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &grace, nullptr);
  }
  const char byte = 1;
  (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}

void Handle(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signo, &action, nullptr);
}

}  // namespace

EndingSignals::EndingSignals() {
  signal(SIGPIPE, SIG_IGN);  // a lost connection is reported by the display library instead
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  g_signalled = 0;
  Handle(SIGALRM, EndNow);
  Handle(SIGTERM, OnEndingSignal);
  Handle(SIGINT, OnEndingSignal);
  // Unblocked, whatever the parent left blocked: a hack that cannot be ended is worse.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

EndingSignals::~EndingSignals() {
  // The grace timer stays armed if a signal came: the process is ending either way.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int EndingSignals::Fd() const { return g_pipe[0]; }

bool EndingSignals::Take() {
  char bytes[16];
  bool came = false;
  while (g_pipe[0] >= 0 && read(g_pipe[0], bytes, sizeof bytes) > 0) came = true;
  return came;
}

}  // namespace toddle::software
