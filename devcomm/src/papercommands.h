// Job-side paper commands: the paper-status query, the page count and
// clearing the paper-out state. Command objects as in commands.h: the
// request constructor owns the request library's frame, the view
// constructor reads a reply.
#pragma once

#include "commands.h"

// Request offset 9: the tray selector. Reply offset 11: the paper-status
// byte.
class NPAQueryPaperStatus : public NPACommand {
 public:
  explicit NPAQueryPaperStatus(short tray);
  explicit NPAQueryPaperStatus(const NPA* reply);

  // 3 for tray 2, else 2; written only when the frame holds offset 9.
  void setTrayToQuery(short tray);
  // Does the reply reach its status byte?
  bool hasPaperStatus() const { return holds(kStatusOffset); }
  // The status byte, 0 when the reply ends before it.
  unsigned char getStatusByte() const { return at(kStatusOffset); }
  // The status of the status byte: FF 1, FE 2, FD 3, FC 4, FB 5, FA 4,
  // any other 0.
  int processPaperStatus() const;
  int getPaperStatus() const { return mPaperStatus; }
  static unsigned char getErrorCategory() { return 0x30; }

  enum : unsigned { kTrayOffset = 9, kStatusOffset = 11 };

 private:
  int mPaperStatus;
};

// Request offsets 9..10: page count, 11..12: first page number, each the
// low 16 bits big-endian.
class NPAPageCount : public NPACommand {
 public:
  NPAPageCount(int pageCount, int firstPageNum);
  explicit NPAPageCount(const NPA* reply) : NPACommand(reply) {}
  void setPageCount(int pageCount, int firstPageNum);
};

class NPAClearPaperOut : public NPACommand {
 public:
  NPAClearPaperOut();
  explicit NPAClearPaperOut(const NPA* reply) : NPACommand(reply) {}
};
