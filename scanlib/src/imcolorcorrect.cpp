/*
 * Corrects scanned images with a function loaded at run time from a shared library, passing it a
 * lookup table for colour or gray. Load fetches the function and the two table files independently
 * and only logs what is missing, so an object can exist without being usable; Perform therefore
 * asks IsActive before it calls the function. The tables and the library handle belong to the
 * object and are released with it.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "lines.h"
#include "scanlib/manipulation.h"

#ifndef CVN_SCAN_INSTALL_ROOT
#define CVN_SCAN_INSTALL_ROOT "/usr/local"
#endif

IMColorCorrect::IMColorCorrect() {
  const std::string root = CVN_SCAN_INSTALL_ROOT;
  Load((root + "/lib/libscanadjust.so").c_str(), "ScanAdjust", (root + "/etc/cvdnSCc0.bin").c_str(),
       (root + "/etc/cvdnSCg0.bin").c_str());
}

IMColorCorrect::IMColorCorrect(const char* SCLib, const char* SCFunc, const char* color, const char* gray) {
  Load(SCLib, SCFunc, color, gray);
}

// The library is code that runs inside the front end: it is taken only by
// an absolute path, never searched for.
void IMColorCorrect::Load(const char* SCLib, const char* SCFunc, const char* color, const char* gray) {
  if (!SCLib || !SCFunc || !color || !gray) return;
  if (SCLib[0] != '/') {
    log_debug("correction library %s is not an absolute path", SCLib);
    return;
  }
  hScanAdjustHandle = dlopen(SCLib, RTLD_LAZY);
  if (!hScanAdjustHandle) {
    // dlerror clears its message when it returns it, so the text is fetched once and kept for the
    // log.
    const char* why = dlerror();
    log_debug("cannot load %s: %s", SCLib, why ? why : "");
  } else {
    fpScanAdjust = reinterpret_cast<SCANADJUST>(dlsym(hScanAdjustHandle, SCFunc));
    if (!fpScanAdjust) log_debug("no function %s in %s", SCFunc, SCLib);
  }
  SetupLutFiles(pLutColor, color, pLutColorSize);
  SetupLutFiles(pLutGray, gray, pLutGraySize);
}

IMColorCorrect::~IMColorCorrect() {
  log_debug("ColorCorrect object destroyed.");
  fpScanAdjust = nullptr;
  std::free(pLutColor);
  std::free(pLutGray);
  pLutColor = pLutGray = nullptr;
  pLutColorSize = pLutGraySize = 0;
  // Closing comes last because fpScanAdjust points into this library and must not outlive it.
  if (hScanAdjustHandle) dlclose(hScanAdjustHandle);
}

void IMColorCorrect::SetupLutFiles(unsigned char*& table, const char* fileName, int& size) {
  if (!fileName) return;
  const int fd = open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    log_debug("cannot open table %s", fileName);
    return;
  }
  struct stat st;
  // The open descriptor is examined, not the path, so the file checked is the file read even if
  // the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxTableSize) {
    log_debug("table %s is not a file of 1 to %ld bytes", fileName, kMaxTableSize);
    close(fd);
    return;
  }
  const size_t length = static_cast<size_t>(st.st_size);
  auto* block = static_cast<unsigned char*>(std::calloc(length, 1));
  size_t got = 0;
  while (block && got < length) {
    const ssize_t n = read(fd, block + got, length - got);
    // A signal can interrupt read, and read may return less than asked for, hence the loop. A 0
    // before the full length means that the file shrank, and the partial table is dropped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (!block || got < length) {
    log_debug("table %s could not be read whole", fileName);
    std::free(block);
    return;
  }
  // The former table is freed only once its successor is complete, so a failed load leaves the old
  // one and its size in place.
  std::free(table);
  table = block;
  size = static_cast<int>(length);
}

int IMColorCorrect::Perform(ImageData* image, int size) {
  if (!image || !IsActive()) {
    log_debug("Scan Correct failed.");
    return 0;
  }
  scanlib::Lines lines(image, size);
  if (!lines.valid()) {
    log_debug("Scan Correct failed.");
    return 0;
  }
  const bool colour = image->GetNumOfChannels() == 3;
  // The function takes its width in pixels: 7650 bytes per line are 2550 pixels in colour but 7650
  // in gray.
  const int width = lines.pixelBytes() / (colour ? 3 : 1);
  const int result = fpScanAdjust(lines.base(), width, lines.count(), lines.stride(),
                                  colour ? TRIPLET_TYPE_RGB : TRIPLET_TYPE_GRAY, colour ? pLutColor : pLutGray,
                                  colour ? pLutColorSize : pLutGraySize);
  // An error from the function is only logged, and the result is still 1; 0 means that the
  // function was not called.
  if (result != 0) {
    log_debug("Scan Correct error = %d.", result);
  } else {
    log_debug("Scan Correct successful.");
  }
  return 1;
}
