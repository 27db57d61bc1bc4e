// A library that lacks the plug-in entry point.
extern "C" __attribute__((visibility("default"))) int NotAFactory(void) { return 42; }
