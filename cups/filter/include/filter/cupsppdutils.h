// The four PPD calls the filter's printing options make, behind one virtual
// layer. The PPD handle stays opaque here so users need not include the
// CUPS PPD header.
#pragma once

#include <string>

typedef struct ppd_file_s ppd_file_t;
typedef struct ppd_option_s ppd_option_t;
typedef struct ppd_size_s ppd_size_t;

class CupsPPDUtils {
 public:
  virtual ~CupsPPDUtils();
  virtual bool PPDOpenFile(const char* path, ppd_file_t** ppd);
  virtual bool PPDFindOption(ppd_file_t* ppd, const char* keyword, ppd_option_t** option);
  // The first attribute's value for name and spec (null: any spec); "/0"
  // without a PPD or such an attribute.
  virtual std::string PPDFindAttribute(ppd_file_t* ppd, const char* name, const char* spec);
  virtual ppd_size_t* PPDPageSize(ppd_file_t* ppd, const char* name);
  // Not a virtual slot of the layer: closes what PPDOpenFile opened.
  static void PPDClose(ppd_file_t* ppd);
};
