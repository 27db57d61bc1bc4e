/*
 * Delivers the pixel rows of one raster page at a time, optionally mirrored or turned by 180
 * degrees. newPage() must come first, since it binds the stream and the page's geometry. getLine()
 * then reads straight from the raster, unless flipVerticalPage() has stored a turned copy in a
 * temporary file; an open mTempFd is what selects that source. Turning has to happen before the
 * first getLine(), as it expects the whole page to be unread. Rows delivered and rows taken from
 * the raster are counted separately, because turning consumes the raster before anything is
 * delivered.
 */
#include "filter/cupspagedata.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "filter/cupsapiwrapper.h"
#include "filterlog.h"

namespace {
const char* const kSrc = "cupspagedata.cpp";
constexpr size_t kTurnChunkBytes = 1 << 20;

// pwrite/read until done; false on failure or end of file.
bool writeAllAt(int fd, const unsigned char* data, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure, since retrying without progress could loop forever.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

// Reads from the file's current position, so successive calls return successive rows.
bool readAll(int fd, unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

CUPSPageData::CUPSPageData(int bytesPerLine, int lineCount, int mirror, int /*banner*/, CUPSApiWrapper* api)
    : mMirror(mirror),
      mBytesPerLine(bytesPerLine),
      mCurrentLine(0),
      mLineCount(lineCount),
      mRaster(nullptr),
      mHeader(),
      mTempFd(-1),
      mTempName(),
      mApi(api),
      mOwnApi(nullptr),
      mRasterLines(0) {
  // mOwnApi remembers only a wrapper created here, so the destructor leaves the caller's one
  // alone.
  if (!mApi) mApi = mOwnApi = new CUPSApiWrapper;
}

CUPSPageData::~CUPSPageData() {
  dropTempFile();
  delete mOwnApi;
}

void CUPSPageData::dropTempFile() {
  if (mTempFd < 0) return;
  close(mTempFd);
  mTempFd = -1;
  unlink(mTempName);
  mTempName[0] = '\0';
}

void CUPSPageData::newPage(cups_raster_t* raster, const cups_page_header2_t& header) {
  // Closing the old turned copy first also switches getLine() back to the raster; otherwise the
  // new page would show rows of the last one.
  dropTempFile();
  mRaster = raster;
  mHeader = header;
  mCurrentLine = 0;
  mRasterLines = 0;
  // Each page is read with its own geometry: a page shorter or narrower
  // than the first must not be read with the first page's line size.
  mBytesPerLine = static_cast<int>(header.cupsBytesPerLine);
  mLineCount = static_cast<int>(header.cupsHeight);
}

bool CUPSPageData::hasLine() { return mCurrentLine < mLineCount; }

unsigned CUPSPageData::readRasterLine(unsigned char* buffer) {
  // Stopping at the page's line count keeps the reader from running into the data of the next
  // page.
  if (!mRaster || mRasterLines >= mLineCount) return 0;
  unsigned n = mApi->CupsRasterReadPixels(mRaster, buffer, static_cast<unsigned>(mBytesPerLine));
  if (n > 0) ++mRasterLines;
  return n;
}

// The buffer must hold mBytesPerLine bytes. A failed read returns 0 without advancing, so
// hasLine() stays true and the caller has to stop on the 0 as well.
int CUPSPageData::getLine(unsigned char* buffer) {
  if (!buffer || mCurrentLine >= mLineCount) return 0;
  int n = 0;
  if (mTempFd >= 0) {
    if (!readAll(mTempFd, buffer, static_cast<size_t>(mBytesPerLine))) return 0;
    n = mBytesPerLine;
  } else {
    n = static_cast<int>(readRasterLine(buffer));
  }
  if (n <= 0) return 0;
  if (mMirror == 2) flipLine(buffer, n);
  ++mCurrentLine;
  return n;
}

void CUPSPageData::flipLine(unsigned char* line, int length) {
  if (!line || length <= 0 || length % 3 != 0) return;
  const int pixels = length / 3;
  unsigned char* left = line;
  unsigned char* right = line + static_cast<size_t>(pixels - 1) * 3;
  // Swaps whole pixels from both ends, keeping the order of the three bytes in each. Five pixels
  // need two swaps and the middle one stays.
  for (int j = 0; j < pixels / 2; ++j, left += 3, right -= 3) {
    unsigned char t0 = left[0], t1 = left[1], t2 = left[2];
    left[0] = right[0];
    left[1] = right[1];
    left[2] = right[2];
    right[0] = t0;
    right[1] = t1;
    right[2] = t2;
  }
}

// After a turned page this reads nothing more if all its rows came from the raster, because the
// shared row count has already reached the limit.
void CUPSPageData::skipRestOfPage() {
  if (!mRaster || mBytesPerLine <= 0) return;
  std::vector<unsigned char> sink(static_cast<size_t>(mBytesPerLine));
  while (readRasterLine(sink.data()) > 0) {
  }
}

bool CUPSPageData::flipVerticalPage() {
  FLOG(SLOG_LEVEL_WRN, "starting to flip current page");
  if (!mRaster || mBytesPerLine <= 0 || mLineCount <= 0) return false;
  const size_t lineSize = static_cast<size_t>(mBytesPerLine);
  // Turned rows are gathered bottom-up in a chunk and written with one
  // pwrite: a system call per line costs more than the copy.
  const int chunkLines = static_cast<int>(std::max<size_t>(1, kTurnChunkBytes / lineSize));
  std::vector<unsigned char> chunk;
  try {
    chunk.resize(lineSize * static_cast<size_t>(std::min(chunkLines, mLineCount)));
  } catch (const std::bad_alloc&) {
    FLOG(SLOG_LEVEL_ERR, "no memory for a line of %d bytes", mBytesPerLine);
    return false;
  }
  std::memset(mTempName, 0, sizeof mTempName);
  int fd = mApi->CupsTempFd(mTempName, static_cast<int>(sizeof mTempName));
  if (fd < 0) {
    FLOG(SLOG_LEVEL_ERR, "cupsTempFd failed");
    return false;
  }
  // Stored before anything else can fail, so dropTempFile() can close and remove the file on the
  // error path.
  mTempFd = fd;
  const off_t size = static_cast<off_t>(lineSize) * mLineCount;
  // Reserving the full size first makes a lack of disk space show before any raster line is
  // consumed.
  bool ok = posix_fallocate(fd, 0, size) == 0;
  // The first line read is the last row of the turned page; a raster that
  // ends early leaves the top rows of the turned page: white.
  int row = mLineCount - 1;
  bool rasterEnded = false;
  while (ok && row >= 0) {
    // For 100 rows and 68 per chunk, the first pass fills rows 99 down to 32 and writes them at
    // row 32; the second fills rows 31 to 0.
    const int lines = std::min(chunkLines, row + 1);
    const int firstRow = row - lines + 1;
    for (int i = 0; i < lines; ++i, --row) {
      unsigned char* slot = chunk.data() + static_cast<size_t>(row - firstRow) * lineSize;
      if (!rasterEnded && readRasterLine(slot) > 0) {
        flipLine(slot, mBytesPerLine);
      } else {
        rasterEnded = true;
        std::memset(slot, 0xFF, lineSize);
      }
    }
    ok = writeAllAt(fd, chunk.data(), lineSize * static_cast<size_t>(lines), static_cast<off_t>(lineSize) * firstRow);
  }
  FLOG(SLOG_LEVEL_WRN, "lineNum=%d", row);
  // pwrite leaves the file position alone, and getLine() needs it at the first row.
  if (!ok || lseek(fd, 0, SEEK_SET) != 0) {
    FLOG(SLOG_LEVEL_ERR, "turning the page failed");
    dropTempFile();
    return false;
  }
  FLOG(SLOG_LEVEL_WRN, "no problems in reopen %s %d", mTempName, fd);
  return true;
}
