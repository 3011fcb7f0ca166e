// The last section of the Intl module's init function, which opens in
// 00-opening.js.
}
