/*
 * Builds the paper-status, page-count and clear-paper-out requests on frames from the request
 * library, and decodes the status reply. Replies are decoded once, in the view constructor.
 */
#include "papercommands.h"

#include "devcomm/devproto.h"

// The request goes out as built when it has no room for the selector.
NPAQueryPaperStatus::NPAQueryPaperStatus(short tray)
    : NPACommand(npalib_createQueryPaperStatus(), 0), mPaperStatus(0) {
  setTrayToQuery(tray);
}

NPAQueryPaperStatus::NPAQueryPaperStatus(const NPA* reply) : NPACommand(reply), mPaperStatus(0) {
  mPaperStatus = processPaperStatus();
}

void NPAQueryPaperStatus::setTrayToQuery(short tray) { put(kTrayOffset, tray == 2 ? 3 : 2); }

// A missing status byte and an unlisted one both give 0; hasPaperStatus tells them apart.
int NPAQueryPaperStatus::processPaperStatus() const {
  if (!hasPaperStatus()) return 0;
  switch (getStatusByte()) {
    case 0xFF:
      return 1;
    case 0xFE:
      return 2;
    case 0xFD:
      return 3;
    case 0xFC:
    case 0xFA:
      return 4;
    case 0xFB:
      return 5;
    default:
      return 0;
  }
}

NPAPageCount::NPAPageCount(int pageCount, int firstPageNum) : NPACommand(npalib_createPageCount(), 12) {
  setPageCount(pageCount, firstPageNum);
}

// 300 pages (0x012C) are stored as 01 at offset 9 and 2C at offset 10.
void NPAPageCount::setPageCount(int pageCount, int firstPageNum) {
  put(9, pageCount >> 8);
  put(10, pageCount);
  put(11, firstPageNum >> 8);
  put(12, firstPageNum);
}

NPAClearPaperOut::NPAClearPaperOut() : NPACommand(npalib_createClearPaperOut(), 0) {}
