// The PPD interface is deprecated in CUPS but remains the one way a filter
// reads its queue's driver options.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "filter/cupsppdutils.h"

#include <cups/ppd.h>

#include "filterlog.h"

namespace {
const char* const kSrc = "cupsppdutils.cpp";
// Marks a missing attribute or PPD, distinct from the empty string given for an attribute that
// exists without a value.
const char* const kNoAttribute = "/0";
}  // namespace

CupsPPDUtils::~CupsPPDUtils() = default;

bool CupsPPDUtils::PPDOpenFile(const char* path, ppd_file_t** ppd) {
  *ppd = path ? ppdOpenFile(path) : nullptr;
  // The out parameter is null after a missing path or a failed open. An opened file belongs to the
  // caller, who releases it with PPDClose().
  return *ppd != nullptr;
}

bool CupsPPDUtils::PPDFindOption(ppd_file_t* ppd, const char* keyword, ppd_option_t** option) {
  *option = nullptr;
  if (!ppd) {
    FLOG(SLOG_LEVEL_ERR, "end. ppdFile is NULL");
    return false;
  }
  *option = ppdFindOption(ppd, keyword);
  // The option found is part of the open PPD and must not be used after the file is closed.
  return *option != nullptr;
}

std::string CupsPPDUtils::PPDFindAttribute(ppd_file_t* ppd, const char* name, const char* spec) {
  if (!ppd) {
    FLOG(SLOG_LEVEL_ERR, "end. ppdFile is Null.");
    return kNoAttribute;
  }
  ppd_attr_t* attr = ppdFindAttr(ppd, name, spec);
  if (!attr) {
    FLOG(SLOG_LEVEL_ERR, "end. ppdFindAttribute returned NULL.");
    return kNoAttribute;
  }
  return attr->value ? attr->value : "";
}

ppd_size_t* CupsPPDUtils::PPDPageSize(ppd_file_t* ppd, const char* name) {
  if (!ppd) {
    FLOG(SLOG_LEVEL_ERR, "ppdFile is NULL.");
    return nullptr;
  }
  return ppdPageSize(ppd, name);
}

void CupsPPDUtils::PPDClose(ppd_file_t* ppd) {
  // Accepting null lets an owner close unconditionally, even when opening failed.
  if (ppd) ppdClose(ppd);
}
