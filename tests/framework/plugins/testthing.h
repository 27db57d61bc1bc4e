// What the test plug-ins build through CreateObject("Thing").
#pragma once

struct TestThing {
  virtual ~TestThing() {}
  virtual const char* Who() const = 0;
};
