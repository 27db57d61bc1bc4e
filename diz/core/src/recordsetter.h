// Shared shape of the record setters: trace the call and its argument, check
// the state, check the value, store, move to state 7.
#pragma once

#include <diz/attribute.h>
#include <diz/dizenums.h>

#include <cstdint>

namespace dizrecords {

// Which values a setter accepts and how its argument is traced.
struct SetterRule {
  // Values in [lo, hi], traced as Byte4Type.
  static SetterRule Range(uint32_t lo, uint32_t hi) { return {false, lo, hi, false}; }
  // Any value, traced as Byte4Type.
  static SetterRule AnyValue() { return {true, 0, 0, false}; }
  // Any value, traced as BoolType (TRUE only for 1).
  static SetterRule Flag() { return {true, 0, 0, true}; }

  bool Accepts(uint32_t value) const { return anyValue || (value >= lo && value <= hi); }

  bool anyValue;
  uint32_t lo;
  uint32_t hi;
  bool tracedAsFlag;
};

// Setter of one unsigned value under `rule`.
template <typename Store>
uint32_t UnsignedSetter(const AttributeContext& ctx, const char* method, const char* key, uint32_t value,
                        SetterRule rule, Store store) {
  MethodTrace trace(ctx, method);
  if (KeyLog* log = trace.Log()) {
    if (rule.tracedAsFlag)
      log->LogKeyValueBoolType(key, value);
    else
      log->LogKeyValue(key, value);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!rule.Accepts(value)) return DIZ_INVALID_VALUE;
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
