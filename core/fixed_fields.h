// Fixed-width fields of the machine state: 16-bit and 32-bit integers and a single-precision
// real. Assigning a loose value converts it (ties to even); a value that does not fit raises
// overflow and leaves the field as it was. Read, a field is a loose number of its width.
#pragma once

#include <cstdint>

#include "core/loose.h"

namespace gm {

class Int16Field {
 public:
  Int16Field() = default;
  Int16Field& operator=(const Loose& v) {
    value_ = v.ToInt16();
    return *this;
  }
  Int16Field& operator=(int v) { return *this = Loose(v); }
  operator Loose() const { return Loose::Int16(value_); }  // NOLINT(runtime/explicit)
  int16_t value() const { return value_; }

 private:
  int16_t value_ = 0;
};

class Int32Field {
 public:
  Int32Field() = default;
  Int32Field& operator=(const Loose& v) {
    value_ = v.ToInt32();
    return *this;
  }
  Int32Field& operator=(int v) { return *this = Loose(v); }
  operator Loose() const { return Loose::Int32(value_); }  // NOLINT(runtime/explicit)
  int32_t value() const { return value_; }

 private:
  int32_t value_ = 0;
};

class SingleField {
 public:
  SingleField() = default;
  SingleField& operator=(const Loose& v);
  operator Loose() const { return Loose::Real(value_); }  // NOLINT(runtime/explicit)
  float value() const { return value_; }

 private:
  float value_ = 0.0f;
};

}  // namespace gm
