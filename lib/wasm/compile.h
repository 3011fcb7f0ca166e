// Validates a function body and translates it into register code in one forward pass.
#pragma once

#include "wasm/code.h"
#include "wasm/module.h"
#include "wasm/reader.h"

namespace wasm::compile {

// Reads the local declarations and the operators of one body (the reader
// covers exactly the body) and answers its translation, or the first fault.
Decoded<FuncBody> compile_body(const Module& module, const FuncType& type, Reader& body);

}  // namespace wasm::compile
