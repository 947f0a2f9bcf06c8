/* Preloaded into the 32-bit Wine processes that run under qemu's user-mode emulation: puts the
 * processor's trap number into the signal frames of fault signals.
 *
 * qemu leaves REG_TRAPNO of the i386 signal frame at -1. Wine's i386 fault handler decides what
 * kind of exception a signal is by that number, and takes -1 for an illegal instruction: every
 * access violation then comes out as EXCEPTION_ILLEGAL_INSTRUCTION, structured exception handling
 * and stack growth through guard pages go wrong, and a crash is reported with the wrong code. This
 * library wraps sigaction() for the fault signals and, before Wine's handler runs, fills in the
 * number that the processor would have given, from the signal and its si_code.
 *
 * It is handed to the emulated processes only, through QEMU_SET_ENV=LD_PRELOAD=<this file>, which
 * qemu applies to every 32-bit program that it starts. The 64-bit programs that those start (the
 * wineserver) must not see it: LD_PRELOAD is removed from the environment as soon as the library
 * is loaded. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>

/* The processor's trap numbers, as Wine's i386 handler reads them. */
enum {
  kTrapDivide = 0,
  kTrapSingleStep = 1,
  kTrapBreakpoint = 3,
  kTrapOverflow = 4,
  kTrapInvalidOpcode = 6,
  kTrapProtection = 13,
  kTrapPageFault = 14,
  kTrapFloatingPoint = 16,
  kTrapAlignment = 17,
};

typedef int (*SigactionFunction)(int, const struct sigaction*, struct sigaction*);
typedef void (*Handler)(int, siginfo_t*, void*);

/* Wine's own handler of each signal, called after the frame has been repaired. */
static Handler Wrapped[NSIG];

static int TrapNumber(int signal, int code) {
  switch (signal) {
    case SIGSEGV:
      return code == SEGV_MAPERR || code == SEGV_ACCERR ? kTrapPageFault : kTrapProtection;
    case SIGBUS:
      return code == BUS_ADRALN ? kTrapAlignment : kTrapPageFault;
    case SIGILL:
      return kTrapInvalidOpcode;
    case SIGFPE:
      if (code == FPE_INTDIV) return kTrapDivide;
      if (code == FPE_INTOVF) return kTrapOverflow;
      return kTrapFloatingPoint;
    case SIGTRAP:
      return code == TRAP_TRACE ? kTrapSingleStep : kTrapBreakpoint;
    default:
      return -1;
  }
}

static int IsFaultSignal(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGTRAP;
}

static void RepairAndForward(int signal, siginfo_t* info, void* frame) {
  ucontext_t* context = (ucontext_t*)frame;
  if (context->uc_mcontext.gregs[REG_TRAPNO] == -1) {
    context->uc_mcontext.gregs[REG_TRAPNO] = TrapNumber(signal, info->si_code);
  }
  Wrapped[signal](signal, info, frame);
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  static SigactionFunction real;
  if (real == NULL) real = (SigactionFunction)dlsym(RTLD_NEXT, "sigaction");
  if (signal <= 0 || signal >= NSIG || !IsFaultSignal(signal)) return real(signal, action, old);

  const Handler previous = Wrapped[signal];
  struct sigaction mine;
  const struct sigaction* given = action;
  if (action != NULL && (action->sa_flags & SA_SIGINFO) != 0 && action->sa_sigaction != NULL) {
    mine = *action;
    mine.sa_sigaction = RepairAndForward;
    given = &mine;
  }
  const int result = real(signal, given, old);
  if (result != 0) return result;
  /* The caller learns of its own handler, never of the wrapper. */
  if (old != NULL && old->sa_sigaction == RepairAndForward) old->sa_sigaction = previous;
  if (action != NULL) Wrapped[signal] = given == &mine ? action->sa_sigaction : NULL;
  return 0;
}

__attribute__((constructor)) static void ForgetPreload(void) { unsetenv("LD_PRELOAD"); }
