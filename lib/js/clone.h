// Structured clones of script values between realms: a clone record is plain
// bytes that belong to no realm, made in one realm and rebuilt in another.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "quickjs.h"

namespace js {
class RealmState;
}

namespace js::clone {

// The serialized value. It holds no engine value, so it may outlive the
// realm that made it and be dropped anywhere.
struct CloneRecord {
  std::vector<uint8_t> bytes;
};

// Serializes `value` in the realm of `ctx`: primitives, plain objects (their
// own enumerable string-keyed data properties), arrays, dates, wrapped
// primitives, array buffers and typed arrays, with shared references and
// cycles kept. Anything else (functions, symbols, class instances, platform
// objects, maps, sets, regular expressions, accessors) fails with
// "value could not be cloned.". Array buffers in `transfer` (an array, or
// undefined) are detached from the sender once the value is serialized.
base::Result<CloneRecord> serialize(JSContext* ctx, JSValueConst value, JSValueConst transfer);
// Rebuilds the value in the realm of `ctx`; the caller owns the answer.
base::Result<JSValue> deserialize(JSContext* ctx, const CloneRecord& record);

}  // namespace js::clone
