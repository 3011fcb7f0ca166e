// The elements of the document that share an id with many others, kept in
// tree order from one lookup to the next, so that getElementById and
// querySelector('#id') answer in a few steps even when so many elements have
// the id that the element index gives up on ordering them (element_index.h).
//
// An ordering is read from a walk of the tree once, then kept up to date
// from the document's log of the elements linked, unlinked and released and
// from the id writes the attribute natives report. An element whose place may
// have moved is within the current subtree of a logged element (the last
// logged change on its ancestor chain was made to one of its ancestors, which
// is still above it), so a lookup takes out of the ordering every element of
// those subtrees and puts back those a walk from the document node now visits;
// the others keep their order among themselves, and the new ones find their
// places by comparing tree positions. When the log does not reach back far
// enough, or an id changed without being reported, the tree is walked again.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dom/dom.h"

namespace js {

// Whether node `a` comes before node `b` in tree order, two nodes of one
// tree: their ancestors are compared from the top down, and the children of
// the last common one by walking their siblings both ways from one of them.
struct TreeOrder {
  const dom::Document* doc;
  bool operator()(dom::NodeId a, dom::NodeId b) const;
};

class SharedIdOrder {
 public:
  SharedIdOrder(const dom::Document& doc, std::string id, uint64_t attr_generation);
  SharedIdOrder(const SharedIdOrder&) = delete;
  SharedIdOrder& operator=(const SharedIdOrder&) = delete;

  const std::string& id() const { return id_; }
  bool follows(const dom::Document& doc) const { return doc_ == &doc; }
  // The elements with the id a walk from the document node visits, in tree
  // order, for the document as it is now; `attr_generation` is the realm's
  // count of lookup attribute changes, which unreported writes move.
  using Order = std::set<dom::NodeId, TreeOrder>;
  const Order& elements(uint64_t attr_generation);

  // Around a reported write of attribute `name` of element `node`: an
  // ordering current before it stays so after it.
  void write_begins(uint64_t attr_generation) { following_write_ = attr_generation == attr_generation_; }
  void write_ends(dom::NodeId node, std::string_view name, uint64_t attr_generation);

 private:
  void read_tree();
  void take_out(dom::NodeId n);
  void put_back_if_visited(dom::NodeId n);
  void catch_up();

  const dom::Document* doc_;
  std::string id_;
  uint64_t attr_generation_;
  uint64_t version_ = 0;  // the tree version the ordering was kept up to
  bool following_write_ = false;
  Order order_;
  std::unordered_map<dom::NodeId, Order::iterator> where_;
  // Elements whose id was written since the last lookup.
  std::vector<dom::NodeId> renamed_;
  // The nodes met while catching up, by node id (a mark is the catch-up's
  // number), so that a subtree inside another logged one is read once.
  std::vector<uint32_t> met_;
  uint32_t catch_ups_ = 0;
};

}  // namespace js
