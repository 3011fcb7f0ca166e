// The WebGL and image natives of the table N (glConstants ... glWaitSync,
// imgDecode, imgFlip), registered in their fixed order.
#pragma once

#include "base/result.h"
#include "js/native.h"

namespace js {

base::Result<void> install_webgl_natives(JSContext* ctx, JSValueConst table);

}  // namespace js
