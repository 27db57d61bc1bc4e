/*
 * Runs a print engine on canned input and gathers what it did. Building a Rig makes a scratch
 * install root under /tmp, links the engine library into it and fills in default options, one page
 * and two carts; a test adjusts the public fields and then calls run. Job and Page supply the
 * raster, Options the choices, and Dialogs writes into a log shared with the test under its mutex.
 * Phase steps arrive through an observer, and status lines through a temporary file that is read
 * back once the engine is deleted.
 */
#include "jobrig.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "events/statuslines.h"

namespace jobrig {

int Page::getLine(unsigned char* buffer) {
  const int y = mNext++;
  // The line is used up even when it answers 0, since mNext has already moved. With zeroLineAt 2
  // the second call answers 0 and the third gives the line for y = 2.
  if (mSpec.zeroLineAt != 0 && y + 1 == mSpec.zeroLineAt) return 0;
  for (int x = 0; x < mBytes; ++x) buffer[x] = static_cast<unsigned char>((x + y) & 0xFF);
  return mBytes;
}

Job::Job() {
  setUserName("alice");
  setDocumentName("doc");
  setJobId("17");
  setQueueName("q1");
  setPaperName("Letter");
  setBytesPerLine(12);
  setPrintableWidth(4);
  setPrintableHeight(4);
  setHorizontalResolution(600);
  setVerticalResolution(600);
  setPaperSize(1);
  setMediaTray(1);
  setMediaType(1);
  setPrintQuality(2);
  setIsDuplex(0);
  setDuplexType(1);
  setMirrorPrint(-1);
}

PageData* Job::getPage() {
  if (mNextPage >= mPages.size()) return nullptr;
  // Replacing mCurrent destroys the page handed out before, so a caller must be done with it. The
  // cursor only moves forward, and page numbers count from 0.
  mCurrent.reset(new Page(mPages[mNextPage++], getBytesPerLine()));
  setPageNumber(static_cast<int>(mNextPage) - 1);
  return mCurrent.get();
}

const char* Options::getPrintingOption(int id) {
  auto it = choices.find(id);
  // A choice stored as "" answers null here although isSupportedPrintingOption still says yes, so
  // a test can offer an option without choosing it.
  return it == choices.end() || it->second.empty() ? nullptr : it->second.c_str();
}

std::string Options::getAttributeValue(int id) {
  auto it = attributes.find(id);
  return it == attributes.end() ? std::string() : it->second;
}

PageInfo Options::getPageInfo(const char* name) {
  auto it = pageSizes.find(name ? name : "");
  if (it != pageSizes.end()) return it->second;
  PageInfo letter;
  letter.width = 612;
  letter.height = 792;
  letter.left = 18;
  letter.bottom = 36;
  letter.right = 594;
  letter.top = 783;
  return letter;
}

// An empty pageSizes accepts any name that is not null; once it has entries, only those names
// pass.
bool Options::isPageNameValid(const char* name) { return name && (pageSizes.empty() || pageSizes.count(name)); }

void Dialogs::record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mLog->mutex);
  mLog->calls.push_back(call);
}

unsigned Dialogs::show(unsigned type, const std::string& payload) {
  unsigned t;
  {
    // The lock ends with this block because record takes the same mutex, which is not recursive;
    // calling it while locked would deadlock.
    std::lock_guard<std::mutex> lock(mLog->mutex);
    t = mLog->nextTicket++;
    if (type == VUZ_DIALOG_PROGRESS) mLog->progressTicket = t;
  }
  record("show " + std::to_string(type) + " -> " + std::to_string(t));
  (void)payload;
  return t;
}

unsigned Dialogs::update(unsigned ticket, const std::string&) {
  record("update " + std::to_string(ticket));
  return 1;
}

unsigned Dialogs::showError(unsigned code, unsigned override_) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "showError 0x%X %u", code, override_);
  record(buf);
  // Going through show issues the ticket and leaves a second entry in the log, right after the
  // showError one.
  return show(VUZ_DIALOG_ERROR, errorPayload(code, override_));
}

unsigned Dialogs::showProgress(int pageCount, int percent, int wait) {
  record("showProgress " + std::to_string(pageCount) + " " + std::to_string(percent) + " " + std::to_string(wait));
  return show(VUZ_DIALOG_PROGRESS, progressPayload(pageCount, percent, wait));
}

unsigned Dialogs::updateProgress(unsigned ticket, int pageCount, int percent, int wait) {
  record("updateProgress " + std::to_string(ticket) + " " + std::to_string(pageCount) + " " +
         std::to_string(percent) + " " + std::to_string(wait));
  return 1;
}

unsigned Dialogs::updateError(unsigned ticket, unsigned code, unsigned) {
  record("updateError " + std::to_string(ticket) + " " + std::to_string(code));
  return 1;
}

unsigned Dialogs::dismiss(unsigned ticket) {
  record("dismiss " + std::to_string(ticket));
  return 1;
}

unsigned Dialogs::query(unsigned ticket) {
  std::lock_guard<std::mutex> lock(mLog->mutex);
  if (ticket != 0 && ticket == mLog->progressTicket) {
    // With cancelFromQuery 3, the first two queries of the progress ticket fall through to the
    // answers below and the third and later ones answer 3. Queries are counted but not added to
    // calls.
    ++mLog->progressQueries;
    if (mLog->cancelFromQuery && mLog->progressQueries >= mLog->cancelFromQuery) return 3;
  }
  auto it = mLog->ticketStatus.find(ticket);
  if (it != mLog->ticketStatus.end()) return it->second;
  return 1;
}

unsigned Dialogs::deleteTicket(unsigned ticket) {
  record("deleteTicket " + std::to_string(ticket));
  return 1;
}

const char* Dialogs::getSimpleMessage(unsigned) {
  std::lock_guard<std::mutex> lock(mLog->mutex);
  // The copy keeps the returned pointer valid after the lock is released, until the next call on
  // this object or its deletion.
  mText = mLog->message;
  return mText.empty() ? nullptr : mText.c_str();
}

EngineTimes fastTimes() {
  EngineTimes t;
  t.pollPause = std::chrono::milliseconds(1);
  t.completionPoll = std::chrono::milliseconds(1);
  t.maintenancePause = std::chrono::milliseconds(1);
  t.stateWaitBound = std::chrono::milliseconds(2000);
  t.completionBound = std::chrono::milliseconds(200);
  t.dismissPause = std::chrono::milliseconds(0);
  t.spool.resendPause = std::chrono::milliseconds(2);
  t.spool.resendTimeout = std::chrono::milliseconds(100);
  return t;
}

Rig::Rig(const std::string& engineLibrary) {
  char tmpl[] = "/tmp/jobrig.XXXXXX";
  if (mkdtemp(tmpl)) root = tmpl;
  mkdir((root + "/lib").c_str(), 0700);
  mkdir((root + "/etc").c_str(), 0700);
  // The link needs an absolute target, as a relative one would be resolved from the scratch lib
  // directory. If resolving or linking fails, root ends up empty, which the destructor takes as
  // nothing to remove.
  char* target = realpath(engineLibrary.c_str(), nullptr);
  if (!target || symlink(target, (root + "/lib/librechpec.so").c_str()) != 0) {
    rmdir((root + "/lib").c_str());
    rmdir((root + "/etc").c_str());
    rmdir(root.c_str());
    root.clear();
  }
  free(target);
  options.attributes[PrintingOptions::ATTRIBUTE_PATH] = root;
  // This prefix must match the "rec" in the link name librechpec.so.
  options.attributes[PrintingOptions::ATTRIBUTE_DIZ_PREFIX] = "rec";
  options.attributes[PrintingOptions::ATTRIBUTE_COLOR_TABLE_NAME] = "tbl";
  options.attributes[PrintingOptions::ATTRIBUTE_FAMILY_ID] = "0x10";
  job.pages.assign(1, PageSpec());
  scripted::CartSpec color;
  color.type = 0x50;
  color.printheadId = 2;
  color.tanks = {{80, 0}};
  scripted::CartSpec black;
  black.type = 0x30;
  black.printheadId = 7;
  black.tanks = {{55, 0}};
  properties.setCart(0, color);
  properties.setCart(1, black);
}

Rig::~Rig() {
  if (root.empty()) return;
  // Only the link is removed, not the library behind it; rmdir needs empty directories, hence the
  // order from the inside out.
  unlink((root + "/lib/librechpec.so").c_str());
  rmdir((root + "/lib").c_str());
  rmdir((root + "/etc").c_str());
  rmdir(root.c_str());
}

int Rig::run(int mode) {
  phaseTrace.clear();
  statusLines.clear();
  char name[] = "/tmp/jobrig-status.XXXXXX";
  const int fd = mkstemp(name);
  // The open descriptor keeps the unlinked file alive, so nothing is left in /tmp however the run
  // ends.
  unlink(name);
  const int savedFd = statuslines::fd();
  statuslines::setFd(fd);

  PrintEngine* engine = new PrintEngine(&job, &options, &device, &properties);
  engine->setTimes(times);
  if (useDialogs) {
    auto log = dialogs;
    engine->setDialogFactory([log](JobSettings*) { return new Dialogs(log); });
  }
  engine->setPhaseObserver([this](const char* phase, const char* step, int value) {
    phaseTrace.push_back(std::string(phase) + " " + step + " " + std::to_string(value));
    // Events are raised only for a precondition step with a nonzero value; several events for one
    // phase go out in the order they were inserted.
    if (std::strcmp(step, "precond") == 0 && value) {
      auto range = eventsAt.equal_range(phase);
      for (auto it = range.first; it != range.second; ++it) device.raise(HDCEvent(it->second, 0));
    }
  });
  if (onEngine) onEngine(*engine);
  engine->start(mode);
  const int result = pe_getJobResult(engine);
  if (onEnded) onEnded(*engine);
  pe_deleteInstance(engine);

  // Restored only after the engine is deleted, so status lines written during deletion are
  // captured too.
  statuslines::setFd(savedFd);
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) statusLines.push_back(line);
  return result;
}

}  // namespace jobrig
