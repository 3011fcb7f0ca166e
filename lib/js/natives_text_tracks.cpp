// The text-track natives of the table N: vttParse reads a WebVTT file into
// its regions and cues, and vttCueTree a cue's text into the node tree its
// getCueAsHTML builds; the prelude makes the script objects from both.
#include <array>
#include <string>

#include "js/natives_dom.h"
#include "media/webvtt.h"

namespace js {
namespace {

namespace vtt = media::vtt;

// Converts parsed WebVTT data into plain nested script arrays whose meaning lies in slot
// positions, so the slot numbers here and their reader must change together. One native turns a
// whole file into region and cue arrays, and the other walks a cue's node tree recursively. Both
// build on this helper, which hands the value over to the engine even when the store fails, so
// callers free just the enclosing array. A failure travels upward as JS_EXCEPTION, with each level
// dropping its half-built array.
bool put(JSContext* ctx, JSValueConst array, uint32_t i, JSValue v) {
  return JS_SetPropertyUint32(ctx, array, i, v) >= 0;
}

// Tests presence, not truth: a stored 0 comes out as the number 0, and just an empty optional
// gives the keyword.
JSValue number_or(JSContext* ctx, const std::optional<double>& v, const char* otherwise) {
  return v ? JS_NewFloat64(ctx, *v) : new_string(ctx, otherwise);
}

const char* vertical_name(vtt::Vertical v) {
  return v == vtt::Vertical::Rl ? "rl" : v == vtt::Vertical::Lr ? "lr" : "";
}
const char* line_align_name(vtt::LineAlign a) {
  return a == vtt::LineAlign::Center ? "center" : a == vtt::LineAlign::End ? "end" : "start";
}
const char* position_align_name(vtt::PositionAlign a) {
  switch (a) {
    case vtt::PositionAlign::LineLeft: return "line-left";
    case vtt::PositionAlign::Center: return "center";
    case vtt::PositionAlign::LineRight: return "line-right";
    // Auto leaves the switch for the return below, which also answers for a value outside the
    // enumerators.
    case vtt::PositionAlign::Auto: break;
  }
  return "auto";
}
const char* align_name(vtt::Align a) {
  switch (a) {
    case vtt::Align::Start: return "start";
    case vtt::Align::End: return "end";
    case vtt::Align::Left: return "left";
    case vtt::Align::Right: return "right";
    case vtt::Align::Center: break;
  }
  return "center";
}

// [id, width, lines, anchorX, anchorY, viewportX, viewportY, scroll]
JSValue region_value(JSContext* ctx, const vtt::Region& r) {
  JSValue a = JS_NewArray(ctx);
  // The && chain stops at the first failed put. Each value is created in the arguments of its own
  // put, so the values after a failure are never made and cannot leak.
  bool ok = put(ctx, a, 0, new_string(ctx, r.id)) && put(ctx, a, 1, JS_NewFloat64(ctx, r.width)) &&
            put(ctx, a, 2, JS_NewUint32(ctx, r.lines)) && put(ctx, a, 3, JS_NewFloat64(ctx, r.anchor_x)) &&
            put(ctx, a, 4, JS_NewFloat64(ctx, r.anchor_y)) && put(ctx, a, 5, JS_NewFloat64(ctx, r.viewport_x)) &&
            put(ctx, a, 6, JS_NewFloat64(ctx, r.viewport_y)) &&
            put(ctx, a, 7, new_string(ctx, r.scroll_up ? "up" : ""));
  if (!ok) {
    JS_FreeValue(ctx, a);
    return JS_EXCEPTION;
  }
  return a;
}

// [id, start, end, text, vertical, line, snapToLines, lineAlign, position,
//  positionAlign, size, align, region index or -1]
JSValue cue_value(JSContext* ctx, const vtt::Cue& c) {
  JSValue a = JS_NewArray(ctx);
  bool ok = put(ctx, a, 0, new_string(ctx, c.id)) && put(ctx, a, 1, JS_NewFloat64(ctx, c.start)) &&
            put(ctx, a, 2, JS_NewFloat64(ctx, c.end)) && put(ctx, a, 3, new_string(ctx, c.text)) &&
            put(ctx, a, 4, new_string(ctx, vertical_name(c.vertical))) &&
            put(ctx, a, 5, number_or(ctx, c.line, "auto")) && put(ctx, a, 6, JS_NewBool(ctx, c.snap_to_lines)) &&
            put(ctx, a, 7, new_string(ctx, line_align_name(c.line_align))) &&
            put(ctx, a, 8, number_or(ctx, c.position, "auto")) &&
            put(ctx, a, 9, new_string(ctx, position_align_name(c.position_align))) &&
            put(ctx, a, 10, JS_NewFloat64(ctx, c.size)) && put(ctx, a, 11, new_string(ctx, align_name(c.align))) &&
            put(ctx, a, 12, JS_NewInt32(ctx, c.region ? static_cast<int32_t>(*c.region) : -1));
  if (!ok) {
    // Releases the slots already filled along with the array.
    JS_FreeValue(ctx, a);
    return JS_EXCEPTION;
  }
  return a;
}

// vttParse(text): null when the text is no WebVTT file, else [regions, cues].
JSValue n_vtt_parse(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto file = vtt::parse(*text);
  if (!file) return JS_NULL;
  JSValue out = JS_NewArray(ctx), regions = JS_NewArray(ctx), cues = JS_NewArray(ctx);
  bool ok = true;
  // Testing ok in the condition ends the loop at the first failure, so no further engine calls run
  // with an exception pending.
  for (uint32_t i = 0; ok && i < file->regions.size(); i++) {
    JSValue r = region_value(ctx, file->regions[i]);
    ok = !JS_IsException(r) && put(ctx, regions, i, r);
  }
  for (uint32_t i = 0; ok && i < file->cues.size(); i++) {
    JSValue c = cue_value(ctx, file->cues[i]);
    ok = !JS_IsException(c) && put(ctx, cues, i, c);
  }
  // The put stands left of && so that it runs even after a failure: out then owns both arrays, and
  // freeing out releases them. With the operands swapped, a failed loop would leak regions and
  // cues.
  ok = put(ctx, out, 0, regions) && ok;
  ok = put(ctx, out, 1, cues) && ok;
  if (!ok) {
    JS_FreeValue(ctx, out);
    return JS_EXCEPTION;
  }
  return out;
}

// Voice and language nodes have no case of their own and become "span"; tree_value keeps their
// annotation in slots 2 and 3.
const char* node_tag(vtt::NodeKind k) {
  switch (k) {
    case vtt::NodeKind::Italic: return "i";
    case vtt::NodeKind::Bold: return "b";
    case vtt::NodeKind::Underline: return "u";
    case vtt::NodeKind::Ruby: return "ruby";
    case vtt::NodeKind::RubyText: return "rt";
    default: return "span";
  }
}

// A text node is its string; a timestamp [null, "hh:mm:ss.ttt"]; an element
// [tag, classes, title or "", lang or "", children...].
JSValue tree_value(JSContext* ctx, const vtt::Node& n) {
  if (n.kind == vtt::NodeKind::Text) return new_string(ctx, n.text);
  JSValue a = JS_NewArray(ctx);
  bool ok = true;
  if (n.kind == vtt::NodeKind::Timestamp) {
    ok = put(ctx, a, 0, JS_NULL) && put(ctx, a, 1, new_string(ctx, vtt::format_timestamp(n.time)));
  } else {
    std::string classes;
    for (const std::string& c : n.classes) {
      if (c.empty()) continue;
      // The separator goes in only once something is written, and empty names are skipped, so "a",
      // "", "b" gives "a b".
      if (!classes.empty()) classes += ' ';
      classes += c;
    }
    ok = put(ctx, a, 0, new_string(ctx, node_tag(n.kind))) && put(ctx, a, 1, new_string(ctx, classes)) &&
         put(ctx, a, 2, new_string(ctx, n.kind == vtt::NodeKind::Voice ? n.text : "")) &&
         put(ctx, a, 3, new_string(ctx, n.kind == vtt::NodeKind::Language ? n.text : ""));
    // Children follow the four fixed slots, so the first child sits at index 4 and an element
    // without children has length 4.
    uint32_t i = 4;
    for (const auto& child : n.children) {
      if (!ok) break;
      // Recurses once per nesting level. An exception result is not stored, and the check above
      // then ends the loop.
      JSValue v = tree_value(ctx, *child);
      ok = !JS_IsException(v) && put(ctx, a, i++, v);
    }
  }
  if (!ok) {
    JS_FreeValue(ctx, a);
    return JS_EXCEPTION;
  }
  return a;
}

// vttCueTree(text): the top-level nodes of the cue text, as tree_value gives them.
JSValue n_vtt_cue_tree(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto root = vtt::parse_cue_text(*text);
  JSValue out = JS_NewArray(ctx);
  uint32_t i = 0;
  // The root is just a container and is not emitted itself; text without markup gives an array of
  // strings.
  for (const auto& child : root->children) {
    JSValue v = tree_value(ctx, *child);
    // After an exception there is no value to store; otherwise put has taken v, so freeing out is
    // enough in both cases.
    if (JS_IsException(v) || !put(ctx, out, i++, v)) {
      JS_FreeValue(ctx, out);
      return JS_EXCEPTION;
    }
  }
  return out;
}

constexpr auto kTextTrackNatives = std::to_array<NativeSpec>({
    JS_NATIVE("vttParse", n_vtt_parse),
    JS_NATIVE("vttCueTree", n_vtt_cue_tree),
});

}  // namespace

// The span points into a constexpr array of static storage, so it stays valid after the return.
std::span<const NativeSpec> text_track_natives() { return kTextTrackNatives; }

}  // namespace js
