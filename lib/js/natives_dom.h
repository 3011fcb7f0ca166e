// The bodies of the DOM and host natives of the table N, shared between the
// files that hold them (one file per family: natives_<family>.cpp); the table
// itself, in registration order, is in natives_dom.cpp.
#pragma once

#include "js/native.h"

namespace js {

inline bool in_range(const dom::Document& doc, dom::NodeId id) { return id < doc.nodes.size(); }

// Raises the marks of a change to a child list: the tree generation (cached
// child lists) and the dirty counter (the page restyles and lays out again).
void tree_changed(RealmState& realm);
// Raises the dirty mark only: content changed but no child list did.
void content_changed(RealmState& realm);

// Bodies defined outside natives_dom.cpp, by family (each family keeps its
// own block here, in the table's order).

// Attributes (natives_attributes.cpp).
JSValue n_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_has_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_attrs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_has_class(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_set_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_rm_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_xml_ns(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Geometry, scrolling, computed style, rendered text and media queries
// (natives_css.cpp).
JSValue n_rect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_layout_gen(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_viewport(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_scroll(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_scroll_to(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_cstyle(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_inner_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_styled(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_mq(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_dpr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Brings layout up to date for a script reading styles or geometry (an
// unforced flush may be skipped by the page); the time it took moves the
// realm's script deadline later, so layout does not count as runaway script.
void flush_for_script(RealmState& realm, bool force);

}  // namespace js
