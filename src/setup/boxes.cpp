// The boxes and the end of a run: every box that a stage shows goes through here, is logged and
// is answered for a silent run; every run ends here, with its outcome logged and its exit status.

#include "setup/setup.h"

namespace {

// How often a silent run looks again while it waits for something that a person would do.
constexpr uint32_t kSilentPollMs = 250;

// What the log says of each outcome, in the order of their exit statuses: of an installation, and
// of a removal.
constexpr const char* kInstallationOutcomes[] = {"installed",          "cancelled",
                                                 "host not found",     "refused by a gate",
                                                 "host still running", "installed with user errors",
                                                 "failed",             "another copy running"};
constexpr const char* kRemovalOutcomes[] = {"removed",            "cancelled",
                                            "host not found",     "refused by a gate",
                                            "host still running", "removed, some files or entries kept",
                                            "failed",             "another copy running"};
static_assert(sizeof kInstallationOutcomes / sizeof kInstallationOutcomes[0] ==
                      static_cast<uint32_t>(Outcome::AnotherCopy) + 1 &&
                  sizeof kRemovalOutcomes == sizeof kInstallationOutcomes,
              "every outcome has a name in both");

const char* AnswerName(int answer) {
  return answer == SysAnswerOk ? "OK" : answer == SysAnswerCancel ? "Cancel" : "not shown";
}

}  // namespace

int ShowBox(const char* text, const char* caption, uint32_t style, int silentAnswer) {
  if (Setup.Options.Silent) {
    LogLine({"box: \"", caption, "\" ", text, " -> silent, ", AnswerName(silentAnswer)});
    return silentAnswer;
  }
  const int answer = SysMessageBox(text, caption, style);
  LogLine({"box: \"", caption, "\" ", text, " -> ", AnswerName(answer)});
  return answer;
}

void EndRun(Outcome outcome) {
  const uint32_t status = static_cast<uint32_t>(outcome);
  const NumberText code = PadNumber(static_cast<int32_t>(status), 1);
  const char* name = (Setup.Options.Uninstall ? kRemovalOutcomes : kInstallationOutcomes)[status];
  LogLine({"outcome: ", name, ", exit code ", Setup.Options.Given ? code.Chars : "0"});
  SysExitProcess(Setup.Options.Given ? status : 0);
}

void ConfirmOrExit(const char* text, const char* caption) {
  if (ShowBox(text, caption, SysBoxOkCancel, SysAnswerOk) == SysAnswerCancel) EndRun(Outcome::Cancelled);
}

void ConfirmInLoopOrExit(const char* text, const char* caption, Outcome silentOutcome) {
  // Only a person's OK goes round the loop again; Cancel, and a box that could not be shown at
  // all, end the run. A silent run has nobody to act.
  if (ShowBox(text, caption, SysBoxOkCancel, SysAnswerCancel) != SysAnswerOk) {
    EndRun(Setup.Options.Silent ? silentOutcome : Outcome::Cancelled);
  }
}

void AskToRetry(const char* text, const char* caption, Outcome silentOutcome, const char* waiting,
                uint32_t* waited) {
  // A silent run has nobody to act: it waits instead, until /WAIT= has passed, and only then
  // gives up through the box.
  if (Setup.Options.Silent && *waited < Setup.Options.WaitSeconds * 1000) {
    if (*waited == 0) LogLine({waiting});
    SysSleep(kSilentPollMs);
    *waited += kSilentPollMs;
    return;
  }
  ConfirmInLoopOrExit(text, caption, silentOutcome);
}

void FailAndExit(const char* text, const char* caption, Outcome outcome) {
  ShowBox(text, caption, SysBoxOk | SysBoxIconError, SysAnswerOk);
  EndRun(outcome);
}

void FailOutOfMemory() { FailAndExit("Out of memory.", FatalErrorCaption); }

void ComposeMessage(const char* const* pieces, uint32_t count) {
  if (!JoinText(Setup.MessageText, MessageTextSize, pieces, count)) {
    FailAndExit("A message is too long to be shown. Installation aborted.", "Internal error");
  }
}
