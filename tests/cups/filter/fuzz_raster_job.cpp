// Arbitrary raster streams through the filter's job record and page data:
// headers, pages cut anywhere, long-edge duplex turns of even pages.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/cupsjobsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("raster", 0);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  {
    CUPSJobSettings job(fd, "sides=two-sided-long-edge", "u", "t", "1");
    job.setDuplexMode(3);
    // A quarter inch square keeps every accepted page and its turn small.
    job.setPageLimit(18, 18);
    std::vector<unsigned char> line;
    for (int pages = 0; pages < 16 && job.hasPage(); ++pages) {
      line.assign(static_cast<size_t>(job.getBytesPerLine()), 0);
      PageData* page = job.getPage();
      while (page->hasLine() && page->getLine(line.data()) > 0) {
      }
    }
  }
  close(fd);
  return 0;
}
