// What a page shares with its script host: the query snapshot the rendering
// update refreshes, and the queue of requests scripts leave for the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/rc.h"
#include "css/computed_style.h"
#include "dom/dom.h"
#include "net/csp.h"
#include "net/referrer.h"
#include "net/url.h"

namespace downloads {
struct DownloadRequest;
}

namespace image {
struct Image;
}
namespace layout {
struct LayoutBox;
}

namespace render {

struct ElementRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ElementRect&) const = default;
};

// The rectangle of every element that has one, in a slot per NodeId, so that
// the update after a layout that kept most boxes rewrites only the others.
// A slot that is the rectangle of a box reads it from the box while the map
// follows the live box tree: a subtree the layout moved as a whole needs no
// rewrite, however large it is.
struct ElementRects {
  struct Slot {
    ElementRect rect;                      // as collected
    const layout::LayoutBox* box = nullptr;  // the box it is the rectangle of; null for a union
    uint32_t stamp = 0;                    // the collection that wrote it
    bool present = false;
    // For a box: its subtree held a union when last collected.
    bool unions_inside = false;
    // For a box: it widened no rectangle outside it when last collected (its
    // parent in the rendered tree had a box, or it is out of flow).
    bool widens_none = false;
  };
  std::vector<Slot> slots;
  // By node: the stamp of the last collection that met a box of the node.
  std::vector<uint32_t> boxed_in;
  // By node: the stamp of the last collection that met an inline box
  // fragment of the node (an inline element with its own edges on its lines).
  std::vector<uint32_t> framed_in;
  uint32_t stamp = 0;   // the current collection
  uint32_t unions = 0;  // unions written so far
  uint32_t visited = 0;  // boxes the last collection looked at
  uint64_t pass = 0;    // the layout pass they were collected after; 0 none
  // The layout pass of the box tree the slots' boxes belong to, as its
  // owner keeps it (0 once the boxes may be gone), and the pass the map
  // follows. Without them, or when they differ, slots answer as collected.
  std::shared_ptr<const uint64_t> live_pass;
  uint64_t follows = 0;
  // What waits for the next collection, which render::collect_due_rects
  // runs before they are read: a layout ran since they were collected
  // (`due`); one of those, or another change, may have moved any box
  // (`whole`: all are collected afresh); the roots of the subtrees whose
  // boxes were built again or that left the document.
  bool due = false, whole = false;
  std::vector<dom::NodeId> rebuilt;
  // While they are due: the document's tree version when the last layout
  // ran, and the boxes looked at since then to answer single elements
  // without collecting (see render::due_element_rect).
  uint64_t tree_version = 0;
  uint32_t looked = 0;

  std::optional<ElementRect> find(dom::NodeId id) const;
  bool contains(dom::NodeId id) const { return id < slots.size() && slots[id].present; }
  // The element's rectangle is the one of a box made for it, not a union.
  bool boxed(dom::NodeId id) const { return contains(id) && slots[id].box; }
  // Throws std::out_of_range for an element without a rectangle.
  ElementRect at(dom::NodeId id) const;
  void erase(dom::NodeId id) {
    if (id < slots.size()) slots[id].present = false;
  }
  void clear() {
    slots.clear();
    pass = 0;
    follows = 0;
    due = whole = false;
    rebuilt.clear();
  }
  // Within the current collection: the first rectangle given for an element
  // stays, and a union grows with each part.
  void place(dom::NodeId id, const ElementRect& r, const layout::LayoutBox* box, bool widens_none = false);
  void widen(dom::NodeId id, const ElementRect& r);
};

// The page-side answers to script queries, refreshed after every layout
// (the element rectangles when first read after it).
struct HostSnapshot {
  std::vector<css::SharedStyle> styles;  // by NodeId; null for unstyled nodes
  ElementRects element_rects;
  std::unordered_map<std::string, std::shared_ptr<const image::Image>> images;
  // The images whose servers let the page read them (see page::DecodedImage).
  std::unordered_set<std::string> shared_images;
  // The images whose answers came from or through another origin.
  std::unordered_set<std::string> foreign_images;
  std::unordered_map<std::string, bool> loaded_sheets;  // link sheet name -> loaded
  // Link sheet name (render::link_sheet_name) -> its text and the URL that answered it (which its
  // url()s resolve against), for the loaded sheets the page's scripts may
  // read; none for those of (or led through) another origin.
  struct LinkedSheetText {
    std::string text;
    std::string answered_at;
  };
  std::unordered_map<std::string, std::optional<LinkedSheetText>> linked_sheet_texts;
  // The same for the sheets @import rules brought in, by the absolute URL
  // an import asked for.
  std::unordered_map<std::string, std::optional<LinkedSheetText>> imported_sheet_texts;
  // The failed link sheets whose answers their integrity metadata did not
  // vouch for: their links have no sheet at all.
  std::unordered_set<std::string> unvouched_sheets;
  std::unordered_set<std::string> pending_images;
  std::unordered_set<std::string> failed_images;
  float viewport_width = 0, viewport_height = 0;
  float scroll_x = 0, scroll_y = 0;
  // The page's element scroll offsets as scripts read them, and the
  // containers a script moved since the page last took them over.
  std::unordered_map<dom::NodeId, std::pair<float, float>> element_scroll;
  std::vector<dom::NodeId> element_scroll_set;
  uint64_t layout_generation = 0;
  uint64_t images_generation = 0;  // layout generation of the last pending_images refresh
  float device_scale = 1;
  // When the user last clicked or pressed a key in the page, until a script
  // opening a window uses it up.
  std::optional<std::chrono::steady_clock::time_point> user_activation;
};
using SharedSnapshot = base::RcCell<HostSnapshot>;

struct NotificationSpec {
  std::string title, body, icon, tag;
  uint32_t id = 0;
  bool silent = false;
  bool require_interaction = false;
};

struct FeatureRequest {
  struct RequestPermission {
    std::string names;  // one or more permission names separated by ","
    uint32_t request_id = 0;
  };
  struct ShowNotification {
    NotificationSpec spec;
  };
  struct CloseNotification {
    uint32_t id = 0;
  };
  struct SetFullscreen {
    bool on = false;
  };
  // Text a script asks to put on the clipboard; answered like a permission.
  struct WriteClipboard {
    std::string text;
    uint32_t request_id = 0;
  };
  std::variant<RequestPermission, ShowNotification, CloseNotification, SetFullscreen, WriteClipboard> value;
};

// A change a script asked of the browser, carried out after the script returns.
struct HostRequest {
  struct Navigate {
    net::Url target;
    // Replaces the current history entry instead of adding one.
    bool replace = false;
    // The URL of the document whose script asked: the request's referrer,
    // and the site its SameSite cookies are told against.
    std::optional<net::Url> initiator;
    net::ReferrerPolicy policy = net::ReferrerPolicy::Empty;  // a followed link's own
  };
  struct Submit {
    net::Url action;
    std::string enctype;
    std::optional<std::vector<uint8_t>> body;
    bool is_post = false;
    std::optional<net::Url> initiator;  // the form's document URL
  };
  struct ScrollTo {
    float x = 0, y = 0;
  };
  struct Alert {
    std::string message;
  };
  struct HistoryGo {
    int32_t delta = 0;
  };
  struct UrlChanged {
    net::Url url;
  };
  struct OpenWindow {
    net::Url target;
    uint32_t handle = 0;  // the new window's handle in the opener's document; 0 for none
    std::string name = {};  // the name the window opens under
    // The sandbox of the document that asked, which the new window keeps
    // (see page::popup_sandbox); none for a window free of it.
    std::shared_ptr<const net::csp::Policies> sandbox = nullptr;
  };
  struct Print {};
  // A file to save: a link's URL with the name its download attribute
  // suggests, or the answer a frame's navigation brought (`fetched`), which
  // is being read already.
  struct Download {
    net::Url target;
    std::optional<std::string> name = std::nullopt;
    std::shared_ptr<downloads::DownloadRequest> fetched = nullptr;
  };
  std::variant<Navigate, Submit, ScrollTo, Alert, HistoryGo, UrlChanged, OpenWindow, Print, FeatureRequest, Download>
      value;
};
using RequestQueue = base::RcCell<std::vector<HostRequest>>;

}  // namespace render
