// The log of /LOG=: one line per event, appended to the file. The file is opened for each line and
// closed again, so that what was written stays whatever ends the run, and two copies of the
// installer may log into one file. A log that cannot be written never changes the run: the lines
// that were lost are counted and said on the next line that can be written.

#include "payload/payload.h"
#include "setup/setup.h"

namespace {

// Room for the system's text of an error code in a log line; a longer text is cut.
constexpr uint32_t kErrorTextSize = 160;

// Appends `piece` to `line`, a carriage return as the two characters "\r".
void AppendEscaped(Text* line, const char* piece) {
  for (const char* c = piece; *c != 0; ++c) {
    if (*c == '\r') {
      TextAppend(line, "\\r");
    } else {
      TextAppendChars(line, c, 1);
    }
  }
}

bool WriteLogLine(const Text* line) { return SysAppendLines(Setup.Options.LogPath, TextChars(line), line->Length); }

}  // namespace

void LogLine(std::initializer_list<const char*> pieces) {
  if (Setup.Options.LogPath[0] == 0) return;
  Text line = {};
  if (Setup.LogLinesLost != 0) {
    TextAssign(&line, "(");
    AppendNumber(&line, Setup.LogLinesLost);
    TextAppend(&line, " earlier lines could not be written to this log)\r\n");
  }
  for (const char* piece : pieces) AppendEscaped(&line, piece);
  TextAppend(&line, "\r\n");
  if (WriteLogLine(&line)) {
    Setup.LogLinesLost = 0;
  } else {
    ++Setup.LogLinesLost;
  }
  TextFree(&line);
}

void LogFailure(const char* operation, const char* subject) {
  // The code first: the log's own file operations may change it.
  const uint32_t code = SysGetLastError();
  if (Setup.Options.LogPath[0] == 0) return;
  char text[kErrorTextSize];
  SysFormatError(code, text, sizeof text);
  Text number = {};
  AppendNumber(&number, code);
  LogLine({"failed: ", operation, " ", subject, ": error ", TextChars(&number), ": ", text});
  TextFree(&number);
}

namespace {

void PutDigits(char* at, uint32_t value, uint32_t count) {
  for (uint32_t i = count; i-- > 0; value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FormatTime(const SysTime& time, char* text) {
  PutDigits(text, time.Year, 4);
  text[4] = '-';
  PutDigits(text + 5, time.Month, 2);
  text[7] = '-';
  PutDigits(text + 8, time.Day, 2);
  text[10] = ' ';
  PutDigits(text + 11, time.Hour, 2);
  text[13] = ':';
  PutDigits(text + 14, time.Minute, 2);
  text[16] = ':';
  PutDigits(text + 17, time.Second, 2);
  text[19] = 0;
}
