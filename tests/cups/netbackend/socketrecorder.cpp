// Stands in for CUPS's socket backend in the job tests: prints the argument
// vector it was started with and DEVICE_URI, one line each.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* uri = std::getenv("DEVICE_URI");
  std::printf("argv0=%s\nDEVICE_URI=%s\n", argv[0], uri ? uri : "(unset)");
  for (int i = 1; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
  return 0;
}
