// The SANE entry points under each backend name the library is installed
// as; the dynamic loader finds them by name. Each forwards, argument for
// argument, to the one implementation.
#include "scanlib/saneinterface.h"

// C linkage keeps each symbol unmangled, so a lookup by its plain string matches. Default
// visibility keeps the symbol in the dynamic table even when the library is built with hidden
// visibility; without it the lookup would come back empty.
#define CVN_EXPORT extern "C" __attribute__((visibility("default")))

// The name is pasted in as a token, so NAME has to be a plain piece of an identifier: Varn09 turns
// sane_##NAME##_open into sane_Varn09_open. The wrappers hold no state, so a handle opened through
// one set of names works through another. Each line but the last needs its backslash, and a //
// comment inside would swallow the rest of the macro, because lines are joined before comments are
// removed. The last function closes with its own brace, so an expansion takes no semicolon.
#define CVN_SANE_FORWARDERS(NAME)                                                                              \
  CVN_EXPORT SANE_Status sane_##NAME##_init(SANE_Int* v, SANE_Auth_Callback a) { return sane_ScanLib_init(v, a); } \
  CVN_EXPORT void sane_##NAME##_exit(void) { sane_ScanLib_exit(); }                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_get_devices(const SANE_Device*** l, SANE_Bool o) {                      \
    return sane_ScanLib_get_devices(l, o);                                                                     \
  }                                                                                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_open(SANE_String_Const n, SANE_Handle* h) { return sane_ScanLib_open(n, h); } \
  CVN_EXPORT void sane_##NAME##_close(SANE_Handle h) { sane_ScanLib_close(h); }                                \
  CVN_EXPORT const SANE_Option_Descriptor* sane_##NAME##_get_option_descriptor(SANE_Handle h, SANE_Int o) {   \
    return sane_ScanLib_get_option_descriptor(h, o);                                                           \
  }                                                                                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_control_option(SANE_Handle h, SANE_Int o, SANE_Action a, void* v,       \
                                                      SANE_Int* i) {                                           \
    return sane_ScanLib_control_option(h, o, a, v, i);                                                         \
  }                                                                                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_get_parameters(SANE_Handle h, SANE_Parameters* p) {                     \
    return sane_ScanLib_get_parameters(h, p);                                                                  \
  }                                                                                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_start(SANE_Handle h) { return sane_ScanLib_start(h); }                  \
  CVN_EXPORT SANE_Status sane_##NAME##_read(SANE_Handle h, SANE_Byte* d, SANE_Int m, SANE_Int* l) {            \
    return sane_ScanLib_read(h, d, m, l);                                                                      \
  }                                                                                                            \
  CVN_EXPORT void sane_##NAME##_cancel(SANE_Handle h) { sane_ScanLib_cancel(h); }                              \
  CVN_EXPORT SANE_Status sane_##NAME##_set_io_mode(SANE_Handle h, SANE_Bool b) {                               \
    return sane_ScanLib_set_io_mode(h, b);                                                                     \
  }                                                                                                            \
  CVN_EXPORT SANE_Status sane_##NAME##_get_select_fd(SANE_Handle h, SANE_Int* f) {                             \
    return sane_ScanLib_get_select_fd(h, f);                                                                   \
  }

// Each of these lines emits the full set of thirteen functions. A library installed under a
// further backend name needs a line of its own, spelled exactly as the loader will ask for it,
// capitals included, since symbol lookup is case-sensitive.
CVN_SANE_FORWARDERS(Varn09)
CVN_SANE_FORWARDERS(CorvaneLegacy_1_0_0)
