// The single-precision field's conversion.
#include "core/fixed_fields.h"

#include <cfloat>
#include <cmath>

#include "files/runtime_error.h"

namespace gm {

SingleField& SingleField::operator=(const Loose& v) {
  double d = v.ToDouble();
  // Tested while still a double, since casting a value beyond float's range is undefined; an
  // infinity raises overflow too.
  if (std::fabs(d) > FLT_MAX) throw RuntimeError(ErrorCode::Overflow);
  value_ = static_cast<float>(d);
  return *this;
}

}  // namespace gm
