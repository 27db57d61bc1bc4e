// A backend that lists one device whose URI carries the CVN_NETBACKEND_CONF
// it was started with: proof that cupsd hands the settings on, before the
// network backend (which would otherwise use the devices' own broadcast
// address) is installed beside it.
#include <cstdio>
#include <cstdlib>

int main() {
  const char* conf = std::getenv("CVN_NETBACKEND_CONF");
  std::printf("direct envprobe:%s \"Probe\" \"Probe\" \"\"\n", conf ? conf : "unset");
  return 0;
}
