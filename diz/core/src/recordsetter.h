// Shared shape of the record setters: trace the call and its argument, check
// the state, check the value, store, move to state 7.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>

#include <cstdint>

namespace dizrecords {

// Setter of one unsigned value accepted in [lo, hi] (any value when
// anyValue); traced as Byte4Type, or BoolType when asFlag.
template <typename Store>
uint32_t UnsignedSetter(const AttributeContext& ctx, const char* method, const char* key, uint32_t value,
                        bool anyValue, uint32_t lo, uint32_t hi, bool asFlag, Store store) {
  MethodTrace trace(ctx, method);
  if (KeyLog* log = trace.Log()) {
    if (asFlag)
      log->LogKeyValueBoolType(key, value);
    else
      log->LogKeyValue(key, value);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!anyValue && (value < lo || value > hi)) return DIZ_INVALID_VALUE;
  store(value);
  ctx.Accept();
  return DIZ_SUCCESS;
}

template <typename T>
uint32_t Get(T* out, const T& value) {
  if (!out) return DIZ_FAILED;
  *out = value;
  return DIZ_SUCCESS;
}

}  // namespace dizrecords
