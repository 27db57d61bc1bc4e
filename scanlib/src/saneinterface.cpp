/*
 * Puts the SANE calls on top of a ScanLib object, which serves as the SANE handle. Opening a
 * device loads its settings, builds the option table from them and then settles the stored values
 * so that they fit that table. Option reads and writes translate between SANE words or strings and
 * named keys in the handle; the scan parameters, the start and the reads then work from those
 * keys. The option table, its ranges and lists, the user's resolution and the device list are one
 * set per process, not per handle, and opening a device refills the table.
 */
#include "scanlib/saneinterface.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cvn/debugfile.h"
#include "scanlib/clogger.h"
#include "scanlib/scanlib.h"

// Name, width and height in millimetres. The position in this table is the value of MEDIA_INDEX
// and also the position in media_list, so reordering changes what a stored index selects: 8 is A4.
// Entry 0 is the fallback for an index out of range.
const MediaSize kMediaSizes[kMediaCount] = {
    {"Letter (8 1/2 x 11 in)", 215.9, 279.4},
    {"Executive (7 1/4 x 10 1/2 in)", 184.1, 266.7},
    {"Legal (8 1/2 x 14 in)", 215.9, 355.6},
    {"Index Card (3 x 5 in)", 76.2, 127.0},
    {"4 x 6 in", 101.6, 152.4},
    {"4 x 8 in", 101.6, 203.2},
    {"10 x 15 cm", 100.0, 150.0},
    {"10 x 20 cm", 100.0, 200.0},
    {"A4 (210 x 297 mm)", 210.0, 297.0},
    {"B5 (182 x 257 mm)", 182.0, 257.0},
    {"A5 (148 x 210 mm)", 148.0, 210.0},
    {"A6 Card (105 x 148 mm)", 105.0, 148.0},
    {"Hagaki (100 x 148 mm)", 100.0, 148.0},
    {"L (89 x 127 mm)", 89.0, 127.0},
    {"2L (127 x 178 mm)", 127.0, 178.0},
    {"3.5 x 5 in", 88.9, 127.0},
    {"5 x 7 in", 127.0, 177.8},
    {"13 x 18 cm", 130.0, 180.0},
    {"Envelope 6 3/4 (3 5/8 x 6 1/2 in)", 92.1, 165.1},
    {"Envelope #9 (3 7/8 x 8 7/8 in)", 98.4, 225.4},
    {"Envelope #10 (4 1/8 x 9 1/2 in)", 104.8, 241.3},
    {"Envelope DL (110 x 220 mm)", 110.0, 220.0},
    {"Envelope C5 (162 x 229 mm)", 162.0, 229.0},
    {"Envelope C6 (114 x 162 mm)", 114.0, 162.0},
    {"Envelope B5 (176 x 250 mm)", 176.0, 250.0},
    {"Envelope 7 3/4 (3 7/8 x 7 1/2 in)", 98.4, 190.5},
    {"A2 Baronial (111 x 146 mm)", 111.0, 146.0},
    {"Chokei 3 (120 x 235 mm)", 120.0, 235.0},
    {"Chokei 4 (90 x 205 mm)", 90.0, 205.0},
    {"Chokei 40 (90 x 225 mm)", 90.0, 225.0},
    {"Kakugata 3 (216 x 277 mm)", 216.0, 277.0},
    {"Kakugata 4 (197 x 267 mm)", 197.0, 267.0},
    {"Kakugata 5 (190 x 240 mm)", 190.0, 240.0},
    {"Kakugata 6 (162 x 229 mm)", 162.0, 229.0},
};

namespace {

// Process-wide state: the front end calls one at a time.
SANE_Device** g_pDeviceListPtr = nullptr;
int iNum = 0;
// The resolution the user chose, kept apart from CURRENTDPI because get_parameters and start lend
// that key to the preview's resolution and then put this value back.
int iDpi = 0;
// Indexed by SANE option number. The front end receives pointers into this array, and the
// descriptors point on to the ranges and lists below, so those need static lifetime too.
SANE_Option_Descriptor m_opt[kSaneOptionCount];
SANE_Range srWidth, srHeight;
SANE_Word* g_resolutionList = nullptr;  // m_opt[2]'s word list
int __gTmpFile = -1;

// The order carries meaning: position 0 stands for COLORDEPTH 3 and position 1 for COLORDEPTH 1.
// The null ends the list for the searches.
SANE_String_Const mode_list[] = {"24-bit Color", "8-bit Grayscale", nullptr};
// SCAN_SOURCE is the position plus one. Both source lists begin with the same entry, so source 1
// means the same with or without a feeder.
SANE_String_Const source_list[] = {"Flatbed", nullptr};
SANE_String_Const source_list_ADF[] = {"Flatbed", "Automatic Document Feeder", nullptr};
SANE_String_Const media_list[kMediaCount + 1] = {};

// Built on first use, so logging does not depend on the order in which static objects are
// initialised.
CLogger& Log() {
  static CLogger log;
  return log;
}

#define SANE_START() Log().log_debug(SL_POS SL_METHOD_START, SL_WHERE)
#define SANE_END(r) Log().log_debug(SL_POS SL_METHOD_END "%d", SL_WHERE, static_cast<int>(r))

// SANE fixed-point words carry 16 fraction bits. The cast drops what is left over: 215.9 mm gives
// 14149222.4 and is stored as 14149222, a hair under the true value. Comparisons with a limit in
// millimetres have to allow for that.
SANE_Word ToFixed(double mm) { return static_cast<SANE_Word>(mm * 65536.0); }

// A preview scans at this resolution, whatever the option holds.
constexpr int kPreviewDpi = 75;

// The resolution the next scan runs at: what get_parameters announces and
// start sends are one and the same.
int ScanDpi(ScanLib* h) { return h->GetIntValue("PREVIEW") == 1 ? kPreviewDpi : iDpi; }

// The value 2 is what the property query in ScanLib stores once the device reports a feeder; any
// other value offers the flatbed alone.
const SANE_String_Const* Sources(ScanLib* h) {
  return h->GetIntValue("SCAN_SOURCE_ADF") == 2 ? source_list_ADF : source_list;
}

// Counts the entries before the null, so the longer source list gives 2. The list itself must not
// be null.
int ListLength(const SANE_String_Const* list) {
  int n = 0;
  while (list[n]) ++n;
  return n;
}

// Mirrors the horizontal window about the bed's right limit; the width stays.
void MirrorWindow(ScanLib* h) {
  // The three values are read before either key is written, since both results depend on the old
  // left side. With a right limit of 215.9, a window from 10 to 110 becomes 105.9 to 205.9.
  // Mirroring again would give the first window back.
  const double right = h->GetDoubleValue("BOTTOMRIGHTX");
  const double tlx = h->GetDoubleValue("CURRENTTLX");
  const double width = h->GetDoubleValue("CURRENTBRX") - tlx;
  h->SetDoubleValue("CURRENTBRX", right - tlx);
  h->SetDoubleValue("CURRENTTLX", right - tlx - width);
}

// In the order of options 7 to 10, so option - 7 is the index here. Even positions are horizontal
// and odd ones vertical, which the range choices rely on.
const char* const kWindowKeys[4] = {"CURRENTTLX", "CURRENTTLY", "CURRENTBRX", "CURRENTBRY"};

// Resets the whole descriptor first, so no constraint pointer of an earlier open survives; a
// caller that wants a constraint sets it after this call. The texts are kept as pointers, not
// copied, and must therefore outlive the table.
void SetOption(int i, const char* name, const char* title, const char* desc, SANE_Value_Type type, SANE_Unit unit,
               int size, int cap) {
  SANE_Option_Descriptor& o = m_opt[i];
  o = SANE_Option_Descriptor();
  o.name = name;
  o.title = title;
  o.desc = desc;
  o.type = type;
  o.unit = unit;
  o.size = size;
  o.cap = cap;
  o.constraint_type = SANE_CONSTRAINT_NONE;
}

// The list ends at its first null pointer. Strings and records come from strdup and calloc, hence
// free rather than delete. Clearing the pointer makes a second call do nothing.
void FreeDeviceList() {
  if (!g_pDeviceListPtr) return;
  for (int i = 0; g_pDeviceListPtr[i]; ++i) {
    std::free(const_cast<char*>(g_pDeviceListPtr[i]->name));
    std::free(const_cast<char*>(g_pDeviceListPtr[i]->vendor));
    std::free(const_cast<char*>(g_pDeviceListPtr[i]->model));
    std::free(const_cast<char*>(g_pDeviceListPtr[i]->type));
    std::free(g_pDeviceListPtr[i]);
  }
  std::free(g_pDeviceListPtr);
  g_pDeviceListPtr = nullptr;
  iNum = 0;
}

}  // namespace

// Needs a handle whose Open has succeeded, because the ranges, resolutions and sources come from
// its settings. The option numbers set here are the ones control_option switches on, so the two
// have to change together.
void InitOptions(ScanLib* h) {
  const int kSel = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
  for (int i = 0; i < kMediaCount; ++i) media_list[i] = kMediaSizes[i].name;
  media_list[kMediaCount] = nullptr;
  // Minimum, maximum and step in fixed point; a step of 0 lets a front end choose any value
  // between the limits.
  srWidth = {ToFixed(h->GetDoubleValue("TOPLEFTX")), ToFixed(h->GetDoubleValue("BOTTOMRIGHTX")), 0};
  srHeight = {ToFixed(h->GetDoubleValue("TOPLEFTY")), ToFixed(h->GetDoubleValue("BOTTOMRIGHTY")), 0};

  SetOption(0, "", "Number of options",
            "Read-only option that specifies how many options a specific devices supports.", SANE_TYPE_INT,
            SANE_UNIT_NONE, 4, SANE_CAP_SOFT_DETECT);
  // Options 1 and 6 are group headings: they have size 0 and no value, and control_option refuses
  // them.
  SetOption(1, "", "Image Settings", "", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0, 0);
  SetOption(2, "resolution", "Resolution", "The resolution of the scan job in dots per inch.", SANE_TYPE_INT,
            SANE_UNIT_DPI, 4, kSel);
  // Listed from the highest number down.
  const int n = std::max(0, h->GetIntValue("RESOLUTIONS"));
  // Frees the list of an earlier open; on the first open the pointer is null and this does
  // nothing.
  delete[] g_resolutionList;
  g_resolutionList = new SANE_Word[static_cast<size_t>(n) + 1];
  // A SANE word list starts with its length. Three resolutions give the four words 3,
  // RESOLUTIONS_3, RESOLUTIONS_2, RESOLUTIONS_1, which is why one extra word is allocated. A
  // negative count was raised to 0 above and gives an empty list.
  g_resolutionList[0] = n;
  for (int k = 0; k < n; ++k) {
    g_resolutionList[k + 1] = h->GetIntValue(("RESOLUTIONS_" + std::to_string(n - k)).c_str());
  }
  m_opt[2].constraint_type = SANE_CONSTRAINT_WORD_LIST;
  m_opt[2].constraint.word_list = g_resolutionList;
  // The size of 4096 promises a front end's buffer length: a get on a string option writes that
  // many bytes.
  SetOption(3, "mode", "Color Depth", "The color depth of the scan job.", SANE_TYPE_STRING, SANE_UNIT_NONE, 4096,
            kSel);
  m_opt[3].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  m_opt[3].constraint.string_list = mode_list;
  SetOption(4, "source", "Scan source", "Selects the scan source (such as a document-feeder).", SANE_TYPE_STRING,
            SANE_UNIT_NONE, 4096, kSel);
  m_opt[4].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  m_opt[4].constraint.string_list = Sources(h);
  SetOption(5, "preview", "Preview", "Request a preview-quality scan.", SANE_TYPE_BOOL, SANE_UNIT_NONE, 4, kSel);
  SetOption(6, "", "Custom Scan Size", "The size of the area to be scanned.", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0, 0);
  const char* const names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
  const char* const titles[4] = {"Top-left x", "Top-left y", "Bottom-right x", "Bottom-right y"};
  const char* const descs[4] = {"Top-left x position of scan area.", "Top-left y position of scan area.",
                                "Bottom-right x position of scan area.", "Bottom-right y position of scan area."};
  for (int i = 0; i < 4; ++i) {
    SetOption(7 + i, names[i], titles[i], descs[i], SANE_TYPE_FIXED, SANE_UNIT_MM, 4, kSel);
    m_opt[7 + i].constraint_type = SANE_CONSTRAINT_RANGE;
    m_opt[7 + i].constraint.range = i % 2 == 0 ? &srWidth : &srHeight;
  }
  SetOption(11, "media", "Media Size", "The size of the area to be scanned.", SANE_TYPE_STRING, SANE_UNIT_NONE,
            4096, kSel);
  m_opt[11].constraint_type = SANE_CONSTRAINT_STRING_LIST;
  m_opt[11].constraint.string_list = media_list;
}

// Stores the key's present value again, so it can be called at any point without changing the
// chosen resolution.
void UpdateOptions(ScanLib* h) { h->SetIntValue("CURRENTDPI", h->GetIntValue("CURRENTDPI")); }

namespace {

// Starts at 1 because entry 0 is the length, not a value. A null or empty list contains nothing.
bool Listed(const SANE_Word* list, SANE_Word value) {
  for (int i = 1; list && i <= list[0]; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}

// The first entry seeds the minimum, otherwise the initial 0 would win over any real resolution. A
// null or empty list yields 0.
SANE_Word Lowest(const SANE_Word* list) {
  SANE_Word low = 0;
  for (int i = 1; list && i <= list[0]; ++i) {
    if (i == 1 || list[i] < low) low = list[i];
  }
  return low;
}

// A window side of the key, within the bed's limits of its range.
double WithinRange(ScanLib* h, const char* key, const SANE_Range& range) {
  // The limits are taken from the fixed-point range rather than from the settings, so the result
  // can be no larger than what the front end was told.
  const double low = range.min / 65536.0, high = range.max / 65536.0;
  return std::min(std::max(h->GetDoubleValue(key), low), high);
}

}  // namespace

// A feature file may leave keys out or hold values its device lacks; after
// open every option reads a value its constraint allows, and that value is
// the state a scan uses: the resolution the lowest listed, the mode and the
// source the ones a get shows, the window within the bed and, when empty,
// the media's when it is too small to scan.
void SettleOptionDefaults(ScanLib* h) {
  // Relies on InitOptions having run, since it reads the resolution list and both ranges from the
  // table.
  const SANE_Word* resolutions = m_opt[2].constraint.word_list;
  if (!Listed(resolutions, h->GetIntValue("CURRENTDPI"))) h->SetIntValue("CURRENTDPI", Lowest(resolutions));
  h->SetIntValue("COLORDEPTH", h->GetIntValue("COLORDEPTH") == 3 ? 3 : 1);
  const int source = h->GetIntValue("SCAN_SOURCE");
  // A stored source 2 on a device without a feeder exceeds the list length of 1 and falls back to
  // the flatbed.
  if (source < 1 || source > ListLength(Sources(h))) h->SetIntValue("SCAN_SOURCE", 1);
  h->SetIntValue("PREVIEW", h->GetIntValue("PREVIEW") != 0 ? 1 : 0);
  const int media = h->GetIntValue("MEDIA_INDEX");
  // Has to be settled before the window, which may use this value as an array index below.
  if (media < 0 || media >= kMediaCount) h->SetIntValue("MEDIA_INDEX", 0);
  double window[4];
  for (int i = 0; i < 4; ++i) window[i] = WithinRange(h, kWindowKeys[i], i % 2 == 0 ? srWidth : srHeight);
  // The handle scans nothing narrower or shorter than an inch.
  if (window[2] - window[0] + 0.005 < 25.4 || window[3] - window[1] + 0.005 < 25.4) {
    // With the window keys absent the sides are 0 and the test above sees 0.005, so media 0 is
    // taken: from a corner at 0, 0 the window runs to 215.9 by 279.4, or to the bed's limit where
    // that is smaller.
    const MediaSize& size = kMediaSizes[h->GetIntValue("MEDIA_INDEX")];
    window[0] = WithinRange(h, "TOPLEFTX", srWidth);
    window[1] = WithinRange(h, "TOPLEFTY", srHeight);
    window[2] = std::min(window[0] + size.width, srWidth.max / 65536.0);
    window[3] = std::min(window[1] + size.height, srHeight.max / 65536.0);
  }
  for (int i = 0; i < 4; ++i) h->SetDoubleValue(kWindowKeys[i], window[i]);
}

// Returns the position of the match rather than a flag, so a caller gets the index by subtracting
// the list's start. The comparison is exact, including case; a null list or value finds nothing.
const SANE_String_Const* search_string_list(const SANE_String_Const* list, const char* value) {
  if (!list || !value) return nullptr;
  for (; *list; ++list) {
    if (std::strcmp(*list, value) == 0) return list;
  }
  return nullptr;
}

// Words and strings outside their list are refused, but a word outside a range is moved to the
// nearer limit in the caller's own buffer and reported as inexact. Asking for 300 mm where the
// limit is 215.9 succeeds with 14149222 stored in value.
SANE_Status CheckValue(const SANE_Option_Descriptor* opt, void* value, SANE_Int* info) {
  switch (opt->constraint_type) {
    case SANE_CONSTRAINT_WORD_LIST: {
      const SANE_Word v = *static_cast<SANE_Word*>(value);
      const SANE_Word* list = opt->constraint.word_list;
      for (int i = 1; i <= list[0]; ++i) {
        if (list[i] == v) return SANE_STATUS_GOOD;
      }
      return SANE_STATUS_INVAL;
    }
    case SANE_CONSTRAINT_STRING_LIST:
      return search_string_list(opt->constraint.string_list, static_cast<const char*>(value)) ? SANE_STATUS_GOOD
                                                                                                : SANE_STATUS_INVAL;
    case SANE_CONSTRAINT_RANGE: {
      SANE_Word& v = *static_cast<SANE_Word*>(value);
      const SANE_Range* r = opt->constraint.range;
      if (v < r->min || v > r->max) {
        v = v < r->min ? r->min : r->max;
        if (info) *info |= SANE_INFO_INEXACT;
      }
      return SANE_STATUS_GOOD;
    }
    default:
      return SANE_STATUS_GOOD;
  }
}

// Gives the resolutions in stored order, 1 upwards, the reverse of the table's list. The caller
// owns the array and releases it with delete[].
SANE_Word* GetListValues(ScanLib* h) {
  const int n = std::max(0, h->GetIntValue("RESOLUTIONS"));
  SANE_Word* list = new SANE_Word[static_cast<size_t>(n) + 1];
  list[0] = n;
  for (int k = 1; k <= n; ++k) list[k] = h->GetIntValue(("RESOLUTIONS_" + std::to_string(k)).c_str());
  return list;
}

namespace {

// The image dump lives in the debug directory, and only while its switch is on.
bool OpenDump() {
  // The switch is looked up again at each call, while the descriptor, once opened, is kept across
  // scans until exit closes it.
  const char* sw = std::getenv("ENABLE_SL_DUMP");
  if (!sw || std::strcmp(sw, "1") != 0) return false;
  if (__gTmpFile < 0) __gTmpFile = cvn::open_debug_fd("scan.dump", false);
  return __gTmpFile >= 0;
}

}  // namespace

void __tmpWriteImageData(const unsigned char* data, int size) {
  if (!data || size <= 0 || !OpenDump()) return;
  // write may take only part of the data, so the loop advances by what was accepted. A result of 0
  // ends it as an error does, since retrying could go on for ever.
  while (size > 0) {
    const ssize_t n = write(__gTmpFile, data, static_cast<size_t>(size));
    if (n <= 0) {
      std::fprintf(stderr, "Writing image dump data failed\n");
      return;
    }
    data += n;
    size -= static_cast<int>(n);
  }
}

extern "C" {

// The authorisation callback is ignored, and the version is written only if the caller asks for
// it.
SANE_Status sane_ScanLib_init(SANE_Int* version_code, SANE_Auth_Callback) {
  SANE_START();
  Log().log_debug(SL_POS "::::::::::::::: SCANLIB START ::::::::::::::: ", SL_WHERE);
  if (version_code) *version_code = SANE_VERSION_CODE(1, 0, 1);
  SANE_END(0);
  return SANE_STATUS_GOOD;
}

// Each pointer or descriptor is reset once released, so a second call finds nothing to release.
void sane_ScanLib_exit(void) {
  SANE_START();
  FreeDeviceList();
  delete[] g_resolutionList;
  g_resolutionList = nullptr;
  if (__gTmpFile >= 0) {
    close(__gTmpFile);
    __gTmpFile = -1;
  }
  Log().log_debug(SL_POS "::::::::::::::: SCANLIB END ::::::::::::::: ", SL_WHERE);
}

SANE_Status sane_ScanLib_get_devices(const SANE_Device*** device_list, SANE_Bool) {
  SANE_START();
  char** names = nullptr;
  int count = 0;
  // The old device list is left alone until the search has succeeded, so after a failure the
  // pointers handed out earlier are still valid. A successful call invalidates them.
  if (ScanLib::GetScanners(&names, &count) != 0) {
    Log().log_debug(SL_POS "No scanners found", SL_WHERE);
    SANE_END(SANE_STATUS_INVAL);
    return SANE_STATUS_INVAL;
  }
  FreeDeviceList();
  // The extra zeroed slot is the terminating null. It also holds if the loop below stops early for
  // want of memory, because unused slots stay null.
  g_pDeviceListPtr = static_cast<SANE_Device**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(SANE_Device*)));
  int made = 0;
  for (int i = 0; i < count && g_pDeviceListPtr; ++i) {
    // vendor/model/device; the device name's ':' become '/'.
    std::string pieces[3];
    // A name such as V/M/usb:001:002 splits into vendor V, model M and name usb/001/002. Colons in
    // the first two parts stay, and a third slash ends the parse. open turns the slashes back into
    // colons.
    int p = 0;
    for (const char* c = names[i]; *c && p < 3; ++c) {
      if (*c == '/') {
        ++p;
        continue;
      }
      pieces[p] += *c == ':' && p == 2 ? '/' : *c;
    }
    SANE_Device* d = static_cast<SANE_Device*>(std::calloc(1, sizeof(SANE_Device)));
    if (!d) break;
    d->name = strdup(pieces[2].c_str());
    d->vendor = strdup(pieces[0].c_str());
    d->model = strdup(pieces[1].c_str());
    d->type = strdup("Scanner");
    g_pDeviceListPtr[made++] = d;
  }
  // The search hands over both the strings and the array holding them, so they are freed here,
  // after the copies were made.
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  iNum = made;
  if (device_list) *device_list = const_cast<const SANE_Device**>(g_pDeviceListPtr);
  SANE_END(0);
  return SANE_STATUS_GOOD;
}

SANE_Status sane_ScanLib_open(SANE_String_Const devicename, SANE_Handle* handle) {
  SANE_START();
  std::string name = devicename ? devicename : "";
  for (char& c : name) {
    if (c == '/') c = ':';
  }
  // The smart pointer deletes the handle on each early return; ownership passes to the caller only
  // after the options are settled.
  std::unique_ptr<ScanLib> h(new ScanLib);
  // Open copies the name and keeps the copy as long as the handle.
  const int status = h->Open(name.c_str());
  if (status != 0) {
    SANE_END(status);
    return static_cast<SANE_Status>(status);
  }
  // This order matters: the defaults are checked against the table just built, and iDpi must take
  // the settled resolution, not the one in the feature file.
  InitOptions(h.get());
  SettleOptionDefaults(h.get());
  iDpi = h->GetIntValue("CURRENTDPI");
  if (handle) *handle = h.release();
  SANE_END(0);
  return SANE_STATUS_GOOD;
}

void sane_ScanLib_close(SANE_Handle handle) {
  SANE_START();
  ScanLib* h = static_cast<ScanLib*>(handle);
  // Stops a running scan and closes the device while the object still exists. The handle must not
  // be null.
  h->CancelAndFlush();
  delete h;
  SANE_END(0);
}

// The handle plays no part, as the table is shared. The pointer stays valid, but its contents
// change when a device is opened.
const SANE_Option_Descriptor* sane_ScanLib_get_option_descriptor(SANE_Handle, SANE_Int option) {
  if (option < 0 || option >= kSaneOptionCount) {
    Log().log_debug(SL_POS "invalid option number", SL_WHERE);
    return nullptr;
  }
  return &m_opt[option];
}

SANE_Status sane_ScanLib_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                        SANE_Int* info) {
  SANE_START();
  ScanLib* h = static_cast<ScanLib*>(handle);
  if (!value) return SANE_STATUS_INVAL;
  if (info) *info = 0;
  if (option < 0 || option >= kSaneOptionCount || option == 1 || option == 6) return SANE_STATUS_INVAL;
  const SANE_Option_Descriptor& opt = m_opt[option];
  // Option 0 is read-only: SANE answers a write to it, or to an inactive
  // option, with INVAL.
  if (!SANE_OPTION_IS_ACTIVE(opt.cap) ||
      (action == SANE_ACTION_SET_VALUE && !SANE_OPTION_IS_SETTABLE(opt.cap))) {
    return SANE_STATUS_INVAL;
  }
  if (action == SANE_ACTION_GET_VALUE) {
    SANE_Word* word = static_cast<SANE_Word*>(value);
    char* text = static_cast<char*>(value);
    // strncpy fills the rest of the 4095 bytes with zeros, so the whole 4096-byte buffer is
    // written even for a short text; a smaller buffer would be overrun.
    auto copy = [text](const char* s) {
      std::strncpy(text, s, 4095);
      text[4095] = '\0';
    };
    switch (option) {
      case 0: *word = kSaneOptionCount; break;
      case 2: *word = h->GetIntValue("CURRENTDPI"); break;
      case 5: *word = h->GetIntValue("PREVIEW"); break;
      case 3: copy(h->GetIntValue("COLORDEPTH") == 3 ? mode_list[0] : mode_list[1]); break;
      case 4: {
        const SANE_String_Const* list = Sources(h);
        const int s = h->GetIntValue("SCAN_SOURCE");
        copy(s >= 1 && s <= ListLength(list) ? list[s - 1] : list[0]);
        break;
      }
      case 11: {
        const int m = h->GetIntValue("MEDIA_INDEX");
        copy(m >= 0 && m < kMediaCount ? media_list[m] : media_list[0]);
        break;
      }
      // What remains here are the four window sides, options 7 to 10.
      default: *word = ToFixed(h->GetDoubleValue(kWindowKeys[option - 7])); break;
    }
  } else if (action == SANE_ACTION_SET_VALUE) {
    const SANE_String_Const* entry = nullptr;
    if (opt.type == SANE_TYPE_STRING) {
      entry = search_string_list(opt.constraint.string_list, static_cast<const char*>(value));
      if (!entry) return SANE_STATUS_INVAL;
    }
    // May alter value in place, so the word is read only afterwards; reading it earlier would
    // store a length outside the bed.
    const SANE_Status checked = CheckValue(&opt, value, info);
    if (checked != SANE_STATUS_GOOD) return checked;
    const SANE_Word word = *static_cast<SANE_Word*>(value);
    const int index = entry ? static_cast<int>(entry - opt.constraint.string_list) : 0;
    switch (option) {
      case 2:
        h->SetIntValue("CURRENTDPI", word);
        iDpi = h->GetIntValue("CURRENTDPI");
        break;
      case 3: h->SetIntValue("COLORDEPTH", index == 0 ? 3 : 1); break;
      case 4: h->SetIntValue("SCAN_SOURCE", index + 1); break;
      case 5:
        // While a preview is on, the key holds the preview's resolution.
        if (h->GetIntValue("PREVIEW") != 1) iDpi = h->GetIntValue("CURRENTDPI");
        // With 300 chosen, switching the preview on leaves 300 in iDpi and puts 75 in the key.
        // Switching it on twice does no harm: the test above skips the copy the second time, so 75
        // never replaces the user's 300.
        if (word) {
          h->SetIntValue("CURRENTDPI", kPreviewDpi);
          h->SetIntValue("PREVIEW", 1);
        } else {
          h->SetIntValue("PREVIEW", 0);
        }
        break;
      case 11:
        h->SetIntValue("MEDIA_INDEX", index);
        h->SetDoubleValue("CURRENTTLY", 0.0);
        h->SetDoubleValue("CURRENTTLX", 0.0);
        h->SetDoubleValue("CURRENTBRX", kMediaSizes[index].width);
        h->SetDoubleValue("CURRENTBRY", kMediaSizes[index].height);
        // The medium rewrote the four window options, so the front end has to fetch their values
        // again.
        if (info) *info |= SANE_INFO_RELOAD_OPTIONS;
        break;
      case 0: break;
      default: h->SetDoubleValue(kWindowKeys[option - 7], word / 65536.0); break;
    }
    if (info) *info |= SANE_INFO_RELOAD_PARAMS;
  } else if (action == SANE_ACTION_SET_AUTO) {
    // No descriptor in the table carries SANE_CAP_AUTOMATIC, so a request for an automatic value
    // ends here.
    if (!(opt.cap & SANE_CAP_SOFT_SELECT) || !(opt.cap & SANE_CAP_AUTOMATIC)) return SANE_STATUS_INVAL;
  }
  UpdateOptions(h);
  SANE_END(0);
  return SANE_STATUS_GOOD;
}

SANE_Status sane_ScanLib_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
  SANE_START();
  ScanLib* h = static_cast<ScanLib*>(handle);
  const int depth = h->GetIntValue("COLORDEPTH");
  UpdateOptions(h);
  // The sizes below are read while the key holds the resolution of the coming scan; the user's
  // value goes back only after the last of them has been read.
  h->SetIntValue("CURRENTDPI", ScanDpi(h));
  if (params) {
    params->format = depth == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    // Colour arrives as one interleaved RGB frame, so there is no further frame to wait for in
    // either mode.
    params->last_frame = SANE_TRUE;
    params->bytes_per_line = h->GetIntValue("BYTES_PER_LINE");
    params->pixels_per_line = h->GetIntValue("PIXELS_PER_LINE");
    params->lines = h->GetIntValue("LINES");
    params->depth = 8;
  }
  h->SetIntValue("CURRENTDPI", iDpi);
  SANE_END(0);
  return SANE_STATUS_GOOD;
}

SANE_Status sane_ScanLib_start(SANE_Handle handle) {
  SANE_START();
  ScanLib* h = static_cast<ScanLib*>(handle);
  UpdateOptions(h);
  // A feeder scans the window mirrored about the bed's right limit: the
  // mirror goes to the device only, the option values stay the user's.
  const bool feeder = h->GetIntValue("SCAN_SOURCE") == 2;
  // Saved before the mirror overwrites them and put back after Start, whether it succeeded or not.
  const double tlx = h->GetDoubleValue("CURRENTTLX");
  const double brx = h->GetDoubleValue("CURRENTBRX");
  if (feeder) {
    Log().log_debug(SL_POS "Scan Source is ADF", SL_WHERE);
    MirrorWindow(h);
  } else {
    Log().log_debug(SL_POS "Scan Source is NOT ADF", SL_WHERE);
  }
  // The scan runs at the resolution get_parameters announced (a preview's);
  // the option reads the user's again afterwards.
  h->SetIntValue("CURRENTDPI", ScanDpi(h));
  Log().log_debug(SL_POS "before ScanLib::Start. ", SL_WHERE);
  const int status = h->Start();
  Log().log_debug(SL_POS "after ScanLib::Start. ", SL_WHERE);
  h->SetIntValue("CURRENTDPI", iDpi);
  if (feeder) {
    h->SetDoubleValue("CURRENTTLX", tlx);
    h->SetDoubleValue("CURRENTBRX", brx);
  }
  if (status != 0) {
    Log().log_debug(SL_POS "ScanLib start failed", SL_WHERE);
    UpdateOptions(h);
  }
  // Opens the dump early if it is switched on. The result is ignored, so a dump that cannot be
  // opened does not fail the scan.
  OpenDump();
  SANE_END(status);
  // The library's status numbers go out unchanged, so they have to agree with SANE's numbering.
  return static_cast<SANE_Status>(status);
}

SANE_Status sane_ScanLib_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
  ScanLib* h = static_cast<ScanLib*>(handle);
  // BeginRead and EndRead bracket the device traffic. A cancel arriving in between leaves only a
  // request, which EndRead reports once the read is over.
  h->BeginRead();
  const int status = h->AcquireImage(data, max_length, length);
  if (!h->EndRead()) return static_cast<SANE_Status>(status);
  // Cancelled from a signal handler during the read: cancel, drain and
  // unlock now that nothing else is under way.
  Log().log_debug(SL_POS "cancel requested during the read", SL_WHERE);
  h->CancelAndFlush();
  // Bytes already placed in the buffer are disowned, so the caller sees a cancelled read with no
  // data.
  if (length) *length = 0;
  return SANE_STATUS_CANCELLED;
}

void sane_ScanLib_cancel(SANE_Handle handle) {
  ScanLib* h = static_cast<ScanLib*>(handle);
  // Nothing but the flag from inside a read (a signal handler's cancel).
  if (h->DeferCancel()) return;
  SANE_START();
  h->CancelAndFlush();
  SANE_END(0);
}

// Answers the same for blocking and non-blocking mode: reads simply block.
SANE_Status sane_ScanLib_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_UNSUPPORTED; }

SANE_Status sane_ScanLib_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

}  // extern "C"
