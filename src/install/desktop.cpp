/*
 * Builds the desktop integration data as strings in memory; writing them to disk is left to the
 * caller. The desktop entry takes its MimeType line from handled_types and passes the executable's
 * path through two layers of escaping. without_handler works the other way, filtering an existing
 * association list line by line.
 */
#include "install/desktop.h"

#include <numbers>
#include <string_view>

#include "canvas/canvas.h"
#include "canvas/png.h"
#include "install/install.h"

namespace install {
namespace {

// A string value of a desktop entry: backslash and the white-space controls escaped.
std::string entry_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line: quoted when it holds a character the line
// gives a meaning to, with '%' doubled; then escaped as every string value is.
std::string exec_argument(std::string_view arg) {
  // Quoting comes first and entry_string second, the reverse of how a reader undoes them. One
  // backslash in the path therefore becomes two inside the quotes and four in the file.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    // Inside double quotes these four characters still have a meaning and need a backslash; the
    // other reserved ones are covered by the quotes.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return entry_string(out);
}

void draw_disc(canvas::Canvas& c, double x, double y, double r) {
  c.begin_path();
  (void)c.path().arc(x, y, r, 0, 2 * std::numbers::pi, false, c.state().matrix);
  c.fill(canvas::FillRule::NonZero);
}

}  // namespace

const std::vector<std::string>& handled_types() {
  static const std::vector<std::string> types = {"text/html", "application/xhtml+xml", "x-scheme-handler/http",
                                                 "x-scheme-handler/https"};
  return types;
}

std::string desktop_entry(const InstallPaths& paths) {
  // Only Exec needs argument quoting; TryExec is a plain string value. The %U is appended outside
  // the quoted path, so it stays a field code instead of being doubled.
  std::string exe = exec_argument(paths.exe);
  std::string types;
  for (const std::string& t : handled_types()) types += t + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Larkspan\n"
         "GenericName=Web Browser\n"
         "Comment=Browse the web\n"
         "Exec=" + exe + " %U\n"
         "TryExec=" + entry_string(paths.exe) + "\n"
         "Icon=larkspan\n"
         "Terminal=false\n"
         "Categories=Network;WebBrowser;\n"
         "MimeType=" + types + "\n";
}

const std::vector<uint32_t>& icon_sizes() {
  static const std::vector<uint32_t> sizes = {16, 32, 48, 64, 128, 256};
  return sizes;
}

// A violet disc with a spike of pale florets rising on a stem, smaller
// towards the top, as the flower the browser is named after.
std::string icon_png(uint32_t size) {
  canvas::Canvas c(size, size);
  const double s = size;
  c.set_fill_color("#4b3fb5");
  // All measures are fractions of the size, so each icon has the same proportions. At 256 pixels
  // the radius is 122.88, which leaves a margin of about 5 pixels.
  draw_disc(c, s / 2, s / 2, s * 0.48);
  c.set_fill_color("#8fd18a");
  c.fill_rect(s * 0.48, s * 0.30, s * 0.04, s * 0.58);
  c.set_fill_color("#e4ddff");
  struct Floret { double x, y, r; };
  constexpr Floret kFlorets[] = {{0.44, 0.74, 0.11}, {0.57, 0.60, 0.10}, {0.44, 0.46, 0.085},
                                 {0.56, 0.34, 0.07}, {0.47, 0.23, 0.055}, {0.52, 0.14, 0.04}};
  // Drawn after the stem, so the florets cover it where they meet.
  for (const Floret& f : kFlorets) draw_disc(c, s * f.x, s * f.y, s * f.r);
  std::vector<uint8_t> png = canvas::encode_png(c);
  return std::string(png.begin(), png.end());
}

// For "larkspan.desktop", the line "text/html=a.desktop;larkspan.desktop;" in a watched group
// becomes "text/html=a.desktop;", and "text/html=larkspan.desktop" disappears.
std::string without_handler(const std::string& mimeapps, const std::string& desktop) {
  std::string out;
  bool in_lists = false;
  size_t at = 0;
  while (at < mimeapps.size()) {
    size_t end = mimeapps.find('\n', at);
    size_t next = end == std::string::npos ? mimeapps.size() : end + 1;
    std::string_view line(mimeapps.data() + at, (end == std::string::npos ? mimeapps.size() : end) - at);
    // The line's LF, or nothing for a last line without one, is kept apart so that the output ends
    // as the input did.
    std::string_view ending(mimeapps.data() + at + line.size(), next - at - line.size());
    at = next;
    if (line.starts_with('[')) {
      // Any other header switches the filter off until the next watched group.
      in_lists = line == "[Default Applications]" || line == "[Added Associations]";
    } else if (size_t eq = line.find('='); in_lists && eq != std::string_view::npos) {
      std::string kept;
      bool removed = false;
      for (size_t from = eq + 1; from < line.size();) {
        size_t semi = line.find(';', from);
        std::string_view item = line.substr(from, (semi == std::string_view::npos ? line.size() : semi) - from);
        // A missing semicolon after the last item ends the loop by moving to the line's end.
        from = semi == std::string_view::npos ? line.size() : semi + 1;
        if (item == desktop) {
          removed = true;
        } else if (!item.empty()) {
          kept += std::string(item) + ";";
        }
      }
      // Only a line that named the desktop file is rebuilt, with empty items dropped and a
      // semicolon after each handler. The others fall through and are copied byte for byte.
      if (removed) {
        if (!kept.empty()) out += std::string(line.substr(0, eq + 1)) + kept + std::string(ending);
        continue;
      }
    }
    out += line;
    out += ending;
  }
  return out;
}

}  // namespace install
