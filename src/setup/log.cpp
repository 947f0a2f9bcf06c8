// The log of /LOG=: one line per event, appended to the file as it happens. Each line is
//
//   YYYY-MM-DD HH:MM:SS <kind>: <details>
//
// in local time; the kind runs to the first ": " ("start", "box", "host folder", "file",
// "entry", "user", "failed", "outcome" ...), so that a script can split every line the same way,
// and a carriage return inside the details is written as "\r". The file is opened for each line
// and closed again, so that what was written stays whatever ends the run, and two copies of the
// installer may log into one file. A line is there whole or not at all, and a run whose log ends
// inside a line (cut short by an earlier run) starts on a line of its own.
//
// A log that cannot be written never changes the run: the lines that were lost are counted and
// said on the next line that can be written. While some are unsaid, their count is kept in the
// user's temporary folder as well, so that a later run into the same log says them when this one
// cannot (a disk that stays full until the run ends).

#include "setup/setup.h"

namespace {

// Room for the system's text of an error code in a log line; a longer text is cut.
constexpr uint32_t kErrorTextSize = 160;
// Where the count of unsaid lines waits for a later run: a file in the temporary folder, a section
// named after the log.
constexpr char kLostRecord[] = "lexorin-setup.lost";
// Room for a count of lines in the record, in decimal.
constexpr uint32_t kCountSize = 12;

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

// Starts a line of the log: a line end before it (which a log that ends inside a line needs), the
// time and a blank.
void AppendLead(Text* line) {
  SysTime now;
  SysGetLocalTime(&now);
  char time[TimeTextSize];
  FormatTime(now, time);
  TextAppend(line, "\r\n");
  TextAppend(line, time);
  TextAppend(line, " ");
}

// The record of unsaid lines: its path into `path`; false when there is none to be had.
bool LostRecordPath(char* path) {
  const uint32_t length = SysGetTempPath(path, PathBufferSize);
  return length != 0 && length < PathBufferSize && JoinText(path + length, PathBufferSize - length, {kLostRecord});
}

// Reads, writes or (with a null `count`) removes the count of this log's unsaid lines in the
// record; a read gives "" when there is none.
void LostRecord(char* read, const char* count) {
  char record[PathBufferSize];
  if (!LostRecordPath(record)) return;
  const char* log = Setup.Options.LogPath;
  if (read != nullptr) {
    SysGetPrivateProfileString(log, "Lines", "", read, kCountSize, record);
  } else {
    Setup.LogLinesKept = SysWritePrivateProfileString(log, count != nullptr ? "Lines" : nullptr, count, record) &&
                         count != nullptr;
  }
}

}  // namespace

bool IsLogging() { return Setup.Options.LogPath[0] != 0; }

void LogLine(std::initializer_list<const char*> pieces) {
  if (!IsLogging()) return;
  if (!Setup.LogStarted) {
    // Lines that an earlier run could not write into this log are said first.
    Setup.LogStarted = true;
    char count[kCountSize] = "";
    LostRecord(count, nullptr);
    for (const char* c = count; *c >= '0' && *c <= '9'; ++c) {
      Setup.LogLinesLost = Setup.LogLinesLost * 10 + static_cast<uint32_t>(*c - '0');
    }
    Setup.LogLinesKept = Setup.LogLinesLost != 0;
  }
  Text line = {};
  if (Setup.LogLinesLost != 0) {
    AppendLead(&line);
    TextAppend(&line, "lost: lines not written before this one: ");
    AppendNumber(&line, Setup.LogLinesLost);
  }
  AppendLead(&line);
  for (const char* piece : pieces) AppendEscaped(&line, piece);
  TextAppend(&line, "\r\n");
  if (SysAppendLines(Setup.Options.LogPath, TextChars(&line), line.Length)) {
    if (Setup.LogLinesKept) LostRecord(nullptr, nullptr);
    Setup.LogLinesLost = 0;
  } else {
    ++Setup.LogLinesLost;
    Text count = {};
    AppendNumber(&count, Setup.LogLinesLost);
    LostRecord(nullptr, TextChars(&count));
    TextFree(&count);
  }
  TextFree(&line);
}

void LogFailure(const char* operation, const char* subject) {
  // The code first: the log's own file operations may change it.
  const uint32_t code = SysGetLastError();
  if (!IsLogging()) return;
  char text[kErrorTextSize];
  SysFormatError(code, text, sizeof text);
  const NumberText number = PadNumber(static_cast<int32_t>(code), 1);
  LogLine({"failed: ", operation, " ", subject, ": error ", number.Chars, ": ", text});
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
