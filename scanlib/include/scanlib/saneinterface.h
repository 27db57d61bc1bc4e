// The backend's SANE calls, implemented once under the sane_ScanLib_ names.
// The shared library exports them only through the forwarders of each
// backend name it is installed under (sane_Varn09_*,
// sane_CorvaneLegacy_1_0_0_*); tests call these directly.
#pragma once

#include <sane/sane.h>

class ScanLib;

extern "C" {
SANE_Status sane_ScanLib_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
void sane_ScanLib_exit(void);
SANE_Status sane_ScanLib_get_devices(const SANE_Device*** device_list, SANE_Bool local_only);
SANE_Status sane_ScanLib_open(SANE_String_Const devicename, SANE_Handle* handle);
void sane_ScanLib_close(SANE_Handle handle);
const SANE_Option_Descriptor* sane_ScanLib_get_option_descriptor(SANE_Handle handle, SANE_Int option);
SANE_Status sane_ScanLib_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                        SANE_Int* info);
SANE_Status sane_ScanLib_get_parameters(SANE_Handle handle, SANE_Parameters* params);
SANE_Status sane_ScanLib_start(SANE_Handle handle);
SANE_Status sane_ScanLib_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
void sane_ScanLib_cancel(SANE_Handle handle);
SANE_Status sane_ScanLib_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking);
SANE_Status sane_ScanLib_get_select_fd(SANE_Handle handle, SANE_Int* fd);
}

enum : int { kSaneOptionCount = 12, kMediaCount = 34 };

struct MediaSize {
  const char* name;
  double width, height;  // millimetres
};
extern const MediaSize kMediaSizes[kMediaCount];

void InitOptions(ScanLib* handle);
// After InitOptions at open: every option's value satisfies its constraint
// and is the state a scan uses, whatever keys the feature file left out.
void SettleOptionDefaults(ScanLib* handle);
void UpdateOptions(ScanLib* handle);
SANE_Status CheckValue(const SANE_Option_Descriptor* opt, void* value, SANE_Int* info);
// The entry of a null-ended list equal to value; null when none.
const SANE_String_Const* search_string_list(const SANE_String_Const* list, const char* value);
// count, then "RESOLUTIONS_1", "RESOLUTIONS_2", ...; new[]'d, the caller deletes it.
SANE_Word* GetListValues(ScanLib* handle);
// Writes image bytes to the debug dump; only while ENABLE_SL_DUMP is "1".
void __tmpWriteImageData(const unsigned char* data, int size);
