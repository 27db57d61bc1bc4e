// Duplicate of an item without members: a new object of the same class
// with a copy of the property list.
#pragma once

#include <zyta/qobject.h>

#include <new>

namespace dizq {

template <typename T>
ZYTA::QObject* DuplicateOf(ZYTA::QObject* self) {
  T* copy = new (std::nothrow) T();
  if (copy) copy->ZYTA::QObject::Copy(self);
  return copy;
}

}  // namespace dizq
