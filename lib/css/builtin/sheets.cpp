// The shared built-in sheets, made once per process from their built form.
#include "css/builtin/built_sheets.h"
#include "css/ua.h"


namespace css {

std::shared_ptr<const Stylesheet> ua_stylesheet() {
  // Concurrent first calls wait here until one of them has built the sheet.
  static const std::shared_ptr<const Stylesheet> sheet =
      std::make_shared<const Stylesheet>(builtin::built_default_sheet());
  return sheet;
}

std::shared_ptr<const Stylesheet> quirks_stylesheet() {
  // This lasting reference keeps the rules alive for builtin_sheets(), which stores their address
  // through a temporary pointer.
  static const std::shared_ptr<const Stylesheet> sheet =
      std::make_shared<const Stylesheet>(builtin::built_quirks_sheet());
  return sheet;
}

std::shared_ptr<const Stylesheet> quirky_margin_stylesheet() {
  static const std::shared_ptr<const Stylesheet> sheet = [] {
    auto made = std::make_shared<const Stylesheet>(builtin::built_quirky_margin_sheet());
    // Inside the initializer, this runs once, on the very object callers will share, before any
    // can hold it.
    note_quirky_margin_sheet(*made);
    return made;
  }();
  return sheet;
}

}  // namespace css
