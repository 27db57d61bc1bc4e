// Facts of our libdevproto stand-in that the outside library does not
// promise (the boundary itself is devcomm/devproto.h).
#pragma once

// The stand-in's add-host frame: a 50-byte head and room for a host name of
// up to kStandinHostNameRoom bytes.
enum { kStandinHostNameRoom = 256, kStandinAddHostSize = 50 + kStandinHostNameRoom };
