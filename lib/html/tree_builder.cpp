/*
 * Turns tokens into a DOM tree by the insertion modes of HTML parsing. Each tag goes to the step
 * function for mode_; a step that returns true wants the same token handled again under the state
 * it has just set, so one tag can pass through several modes. The stack open_ is mirrored by
 * open_flags_, open_counts_ and index_, and the list formatting_ by listed_, markers_ and
 * segments_, so changes go through the helpers that keep these in step. Raw text elements steer
 * the tokenizer by its public fields, which must be set before it reads on.
 */
#include "html/tree_builder.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_set>

#include "html/svg_names.h"

namespace html {

using dom::NodeId;
using IM = InsertionMode;

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// Only ASCII capitals change, so the bytes of a multi-byte UTF-8 character pass through as they
// are and no locale is involved.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The sizes are compared first, which lets the loop index both strings by one counter. Both sides
// are lowered, so neither has to be in lower case already.
bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The size test comes first so that the piece cut from s has the full length of the prefix; a
// shorter s is simply no match.
bool starts_with_ci(std::string_view s, std::string_view lower_prefix) {
  return s.size() >= lower_prefix.size() && equal_ci(s.substr(0, lower_prefix.size()), lower_prefix);
}

// Gives a length, not a flag: 0 for empty text or text that begins with another character, and
// s.size() when there is nothing but white space.
size_t whitespace_prefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// True for empty text as well, since a prefix of length 0 then equals the size.
bool all_space(std::string_view s) { return whitespace_prefix(s) == s.size(); }

// A linear search, meant for short lists tested once a token; the sets asked about for many stack
// entries use TagSet instead.
bool one_of(TagId t, std::initializer_list<TagId> tags) {
  return std::find(tags.begin(), tags.end(), t) != tags.end();
}

// A set of tag ids answered by one bit test, for the sets asked about at
// every step of a walk down the open-element stack.
class TagSet {
 public:
  constexpr TagSet(std::initializer_list<TagId> tags) {
    // The id's high bits choose the word and its low six bits the place in it: id 70 lands in word
    // 1 (70 >> 6) at bit 6 (70 & 63).
    for (TagId t : tags) bits_[t >> 6] |= uint64_t(1) << (t & 63);
  }
  // There is no range check, so the id must be below kTagCount; the assertion below ties that
  // count to the two words of storage.
  constexpr bool contains(TagId t) const { return (bits_[t >> 6] >> (t & 63)) & 1; }

 private:
  // Two words of 64 bits hold the ids 0 to 127. Should the tag list outgrow that, the build stops
  // here rather than a lookup reading past bits_; the array then has to grow too.
  static_assert(kTagCount <= 128);
  std::array<uint64_t, 2> bits_{};
};

namespace sets {
using namespace tag;
// The HTML elements that end a search in the default scope. The list item and button scopes add
// their own tags to these in is_boundary.
constexpr TagSet kDefaultScope{applet, caption, html, marquee, object, table, td, template_, th};
// Much shorter than the default set: a td or caption does not stop a search in table scope, so an
// end tag inside a cell can still find the table around it.
constexpr TagSet kTableScope{html, table, template_};
constexpr TagSet kMathMlPoints{mi, mn, mo, ms, mtext, annotation_xml};
constexpr TagSet kSvgPoints{desc, foreignobject, title};
// Elements whose end tag may be left out; generate_implied_end_tags pops them when something
// around them closes.
constexpr TagSet kImpliedEnd{dd, dt, li, optgroup, option, p, rb, rp, rt, rtc};
// HTML elements that stop an unmatched end tag from closing anything below them, and that the
// adoption agency takes as its furthest block.
constexpr TagSet kSpecial{address, applet, area, article, aside, base, basefont, bgsound, blockquote, body, br,
                          button, caption, center, col, colgroup, dd, details, dir, div, dl, dt, embed, fieldset,
                          figcaption, figure, footer, form, frame, frameset, h1, h2, h3, h4, h5, h6, head,
                          header, hgroup, hr, html, iframe, img, input, keygen, li, link, listing, main, marquee,
                          menu, meta, nav, noembed, noframes, noscript, object, ol, p, param, plaintext, pre,
                          script, search, section, select, source, style, summary, table, tbody, td, template_,
                          textarea, tfoot, th, thead, title, tr, track, ul, wbr, xmp};
}  // namespace sets

// None means the attribute is absent, which differs from an empty value. The view points into the
// list, so it must not be used after the list is moved into an element or changed.
std::optional<std::string_view> attribute(const std::vector<dom::Attribute>& attrs, std::string_view name) {
  for (const dom::Attribute& a : attrs)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

// An input with no type attribute is not hidden. The value must match as a whole, in any case of
// letters; white space around it is not trimmed.
bool is_hidden_input(const TagToken& t) {
  auto type = attribute(t.attrs, "type");
  return type && equal_ci(*type, "hidden");
}

// Matched as prefixes through starts_with_ci, so whatever follows in a public identifier, such as
// its language part, makes no difference. The order of the entries has no effect on the answer.
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

bool quirks_doctype(const DoctypeToken& d) {
  // A missing name compares unequal to "html" too, so a doctype without a name gives quirks mode.
  if (d.force_quirks || d.name != "html") return true;
  if (d.public_id) {
    std::string_view p = *d.public_id;
    // These three are matched whole, unlike the table below, where the beginning is enough.
    if (equal_ci(p, "html") || equal_ci(p, "-//w3o//dtd w3 html strict 3.0//en//") ||
        equal_ci(p, "-/w3c/dtd html 4.0 transitional/en"))
      return true;
    for (std::string_view prefix : kQuirksPublicPrefixes)
      if (starts_with_ci(p, prefix)) return true;
    // For these two the system identifier decides: without one the document is in quirks mode,
    // with one limited_quirks_doctype gives the milder mode.
    if (!d.system_id && (starts_with_ci(p, "-//w3c//dtd html 4.01 frameset//") ||
                         starts_with_ci(p, "-//w3c//dtd html 4.01 transitional//")))
      return true;
  }
  return d.system_id && equal_ci(*d.system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd");
}

// Asked only after quirks_doctype has said no, so it need not rule out the full quirks cases
// itself.
bool limited_quirks_doctype(const DoctypeToken& d) {
  if (!d.public_id) return false;
  std::string_view p = *d.public_id;
  if (starts_with_ci(p, "-//w3c//dtd xhtml 1.0 frameset//") || starts_with_ci(p, "-//w3c//dtd xhtml 1.0 transitional//"))
    return true;
  return d.system_id &&
         (starts_with_ci(p, "-//w3c//dtd html 4.01 frameset//") || starts_with_ci(p, "-//w3c//dtd html 4.01 transitional//"));
}

// Tells whether an HTML start tag met in foreign content ends that content. A font tag does so
// only when it has a color, face or size attribute, as SVG has a font element of its own.
bool is_breakout(const TagToken& t) {
  using namespace tag;
  if (t.tag == font)
    return dom::has_attribute(t.attrs, "color") || dom::has_attribute(t.attrs, "face") ||
           dom::has_attribute(t.attrs, "size");
  return one_of(t.tag, {b, big, blockquote, body, br, center, code, dd, div, dl, dt, em, embed, h1, h2, h3, h4,
                        h5, h6, head, hr, i, img, li, listing, menu, meta, nobr, ol, p, pre, ruby, s, small,
                        span, strike, strong, sub, sup, table, tt, u, ul, var});
}

// annotation_xml is left out on purpose: it takes HTML content only under the conditions held in
// its html_integration_point flag, while these five take it by their name alone.
bool is_mathml_text_point(const StackEntry& e) {
  using namespace tag;
  return e.ns == Namespace::MathMl && one_of(e.tag, {mi, mn, mo, ms, mtext});
}

// Where a new li, dd or dt stops looking down the stack for one to close.
bool stops_list_item_search(const StackEntry& e) {
  using namespace tag;
  // A foreign entry is judged by its flag or its name. stop_masks calls this with the flag off, so
  // index_entry has to add the flag's share for each entry it indexes.
  if (e.ns != Namespace::Html) return e.html_integration_point || one_of(e.tag, {mi, mn, mo, ms, mtext, annotation_xml});
  // address, div and p are special yet let the search pass: in a list item holding an open div, a
  // new li still closes the old item.
  return sets::kSpecial.contains(e.tag) && !one_of(e.tag, {address, div, p});
}

// Bounds how often one tag can be handled again, so that modes handing a token back and forth
// cannot loop for ever. When the limit is reached the tag is dropped.
constexpr uint32_t kMaxTagPasses = 199;
constexpr uint32_t kMaxTextPasses = 100;

}  // namespace

// ---- the open-element stack -------------------------------------------------

bool TreeBuilder::current_is(TagId t) const {
  // The namespace is part of the test: an SVG title on top of the stack is not the HTML title,
  // though both have the same tag id.
  return !open_.empty() && open_.back().ns == Namespace::Html && open_.back().tag == t;
}

// The stop lists an entry of each namespace and tag joins, one bit a list.
const std::array<std::array<uint8_t, kTagCount>, 3>& TreeBuilder::stop_masks() {
  // Built once, on the first call, and shared by all builders. Each byte answers by namespace and
  // tag which stop lists an entry joins, so pushing an element needs no set lookups.
  static const auto masks = [] {
    std::array<std::array<uint8_t, kTagCount>, 3> m{};
    for (Namespace ns : {Namespace::Html, Namespace::Svg, Namespace::MathMl})
      for (int t = 0; t < kTagCount; ++t) {
        // A stand-alone entry with no real node: the predicates below look only at tag, namespace
        // and flag. The flag is off, as it differs from element to element and cannot be in a
        // table by tag.
        const StackEntry e{0, static_cast<TagId>(t), ns, false};
        unsigned bits = 0;
        // Select scope is missing here because nearly every element bounds it; in_scope walks the
        // stack for that one.
        for (Scope scope : {Scope::Default, Scope::ListItem, Scope::Button, Scope::Table})
          if (is_boundary(e, scope)) bits |= 1u << static_cast<unsigned>(scope);
        if (is_special(e)) bits |= 1u << StackIndex::kSpecial;
        if (ns == Namespace::Html) bits |= 1u << StackIndex::kHtml;
        if (stops_list_item_search(e)) bits |= 1u << StackIndex::kListItem;
        // The cast keeps eight bits, so the scope values and the StackIndex list numbers must all
        // stay below 8 for no list to be lost.
        m[static_cast<size_t>(ns)][static_cast<size_t>(t)] = static_cast<uint8_t>(bits);
      }
    return m;
  }();
  return masks;
}

// Adds or takes back one stack entry in the index. below_same and stops are stacks themselves, so
// entries must be added from the bottom up and removed from the top down, while open_[i] is still
// in place. With div at 2 and 3, adding the second saves 2 and makes 3 the topmost; removing it
// brings 2 back.
void TreeBuilder::index_entry(size_t i, bool add) {
  const StackEntry& e = open_[i];
  int32_t* top = nullptr;
  // HTML tags with an id have a slot in an array. Id 0 is shared by the names without one, so
  // these are told apart by their text, and foreign elements are looked up by name in a map of
  // their own.
  if (e.ns == Namespace::Html && e.tag != 0) {
    top = &index_.html_tags[e.tag];
  } else {
    StackIndex::ByName& names = e.ns == Namespace::Html ? index_.html_names : index_.foreign_names;
    const std::string& name = element(e.node).name;
    auto it = names.find(name);
    // A name seen for the first time starts at -1, meaning not open. Its map entry stays after the
    // element closes and goes back to -1 through below_same.
    if (it == names.end()) it = names.emplace(name, -1).first;
    top = &it->second;
  }
  // The saved position of the next lower entry of the same name becomes the topmost again. That is
  // right only if no entry above this one is still in the index.
  if (!add) {
    *top = index_.below_same.back();
    index_.below_same.pop_back();
    index_.stops.pop_back();
    return;
  }
  // Each entry keeps a full copy of the topmost stop of each list, seen from its place. That makes
  // a scope question one lookup and lets a removal just drop the last copy.
  StackIndex::Stops stops;
  if (i == 0)
    stops.fill(-1);
  else
    stops = index_.stops.back();
  unsigned bits = stop_masks()[static_cast<size_t>(e.ns)][e.tag];
  // The one bit stop_masks cannot know, as it depends on this element and not on its tag.
  if (e.ns != Namespace::Html && e.html_integration_point) bits |= 1u << StackIndex::kListItem;
  // Each turn handles the lowest set bit and then clears it: for bits 0b101 list 0 gets i first,
  // then list 2, and the loop ends. Lists without a bit keep the position taken over from the
  // entry below.
  for (; bits != 0; bits &= bits - 1) stops[static_cast<size_t>(std::countr_zero(bits))] = static_cast<int32_t>(i);
  index_.stops.push_back(stops);
  index_.below_same.push_back(*top);
  *top = static_cast<int32_t>(i);
}

// The element must already exist in the document, since index_entry reads its name when the tag
// has no id. The entry is put on the stack before it is indexed because index_entry reads it from
// open_.
void TreeBuilder::push_open(NodeId node, TagId t, Namespace ns, bool integration_point) {
  open_.push_back(StackEntry{node, t, ns, integration_point});
  // The flags are addressed by node id. Growing to at least twice the size keeps the cost low when
  // ids rise one by one.
  if (node >= open_flags_.size()) open_flags_.resize(std::max<size_t>(node + 1, open_flags_.size() * 2), 0);
  open_flags_[node] = 1;
  // Only HTML elements are counted, so a zero here lets in_scope answer at once without regard to
  // foreign elements of the same tag.
  if (ns == Namespace::Html) ++open_counts_[t];
  index_entry(open_.size() - 1, true);
}

// An entry taken out below the current node moves the ones above it down:
// they leave the index and come back at their new places.
void TreeBuilder::remove_open_at(size_t index) {
  // Copied, because the erase below overwrites the slot while node and tag are still needed
  // afterwards.
  const StackEntry e = open_[index];
  // Takes the entries out of the index from the top down to index itself, as index_entry requires.
  // For a stack of six and index 3 these are 5, 4 and 3; after the erase the former 4 and 5 come
  // back as 3 and 4.
  for (size_t i = open_.size(); i-- > index;) index_entry(i, false);
  open_.erase(open_.begin() + static_cast<long>(index));
  for (size_t i = index; i < open_.size(); ++i) index_entry(i, true);
  open_flags_[e.node] = 0;
  if (e.ns == Namespace::Html) --open_counts_[e.tag];
}

// The new entry ends up at position index, and what was there moves up by one. With index equal to
// the stack size it works like a push.
void TreeBuilder::insert_open_at(size_t index, StackEntry entry) {
  for (size_t i = open_.size(); i-- > index;) index_entry(i, false);
  open_.insert(open_.begin() + static_cast<long>(index), entry);
  for (size_t i = index; i < open_.size(); ++i) index_entry(i, true);
  if (entry.node >= open_flags_.size())
    open_flags_.resize(std::max<size_t>(entry.node + 1, open_flags_.size() * 2), 0);
  open_flags_[entry.node] = 1;
  if (entry.ns == Namespace::Html) ++open_counts_[entry.tag];
}

void TreeBuilder::pop() {
  if (open_.empty()) return;
  // Must run before pop_back, as it reads the entry from the stack to find its slot in the index.
  index_entry(open_.size() - 1, false);
  const StackEntry e = open_.back();
  open_.pop_back();
  open_flags_[e.node] = 0;
  if (e.ns == Namespace::Html) --open_counts_[e.tag];
}

// Searches from the top, where the element usually lies. A node that is not open leaves the stack
// as it is.
void TreeBuilder::remove_open(NodeId node) {
  for (size_t i = open_.size(); i-- > 0;)
    if (open_[i].node == node) return remove_open_at(i);
}

// Pops up to and including the topmost HTML element of the tag. If none is open the whole stack is
// emptied, so the caller has to know beforehand that there is one, usually through in_scope.
void TreeBuilder::pop_until(TagId t) {
  while (!open_.empty()) {
    // Tested before the pop, since afterwards the current node is already the next one down.
    bool done = current_is(t);
    pop();
    if (done) return;
  }
}

// Like pop_until, but the first element of any of the tags ends it. Foreign elements are popped on
// the way without being compared.
void TreeBuilder::pop_until_any(std::initializer_list<TagId> tags) {
  while (!open_.empty()) {
    bool done = current().ns == Namespace::Html && one_of(current().tag, tags);
    pop();
    if (done) return;
  }
}

// Unlike pop_until this leaves the element found on the stack, so that a table part can be
// inserted into it. The table callers list html as well, which keeps the root from being popped.
void TreeBuilder::clear_stack_to(std::initializer_list<TagId> tags) {
  while (!open_.empty() && !(current().ns == Namespace::Html && one_of(current().tag, tags))) pop();
}

// Says whether a search from the top in this scope stops at the entry. The searches test for a
// match first, so an element that is both the target and a boundary is still found.
bool TreeBuilder::is_boundary(const StackEntry& e, Scope scope) {
  using namespace tag;
  // This scope is turned round: everything stops the search except optgroup and option.
  if (scope == Scope::Select) return !(e.ns == Namespace::Html && (e.tag == optgroup || e.tag == option));
  // Foreign elements are no boundary in table scope, so the answer comes before the switch on the
  // namespace.
  if (scope == Scope::Table) return e.ns == Namespace::Html && sets::kTableScope.contains(e.tag);
  switch (e.ns) {
    case Namespace::Html:
      if (sets::kDefaultScope.contains(e.tag)) return true;
      if (scope == Scope::ListItem) return e.tag == ol || e.tag == ul;
      if (scope == Scope::Button) return e.tag == button;
      return false;
    case Namespace::MathMl: return sets::kMathMlPoints.contains(e.tag);
    case Namespace::Svg: return sets::kSvgPoints.contains(e.tag);
  }
  return false;
}

// The foreign elements that count as special are the same ones that bound a scope; for HTML the
// two sets differ.
bool TreeBuilder::is_special(const StackEntry& e) {
  switch (e.ns) {
    case Namespace::MathMl: return sets::kMathMlPoints.contains(e.tag);
    case Namespace::Svg: return sets::kSvgPoints.contains(e.tag);
    case Namespace::Html: break;
  }
  return sets::kSpecial.contains(e.tag);
}

// Comparing with >= lets an element be its own boundary: a table at position 5 has the topmost
// table stop at 5 too and is in scope, whereas a td at 3 below a table at 5 is not.
bool TreeBuilder::in_scope(TagId t, Scope scope) const {
  if (open_counts_[t] == 0) return false;
  // The topmost element of the tag is in scope when no boundary lies above it.
  if (t != 0 && scope != Scope::Select) return index_.top_tag(t) >= index_.top_stop(static_cast<size_t>(scope));
  // The walk is left for select scope, which has no stop list, and for tag id 0, which stands for
  // many names.
  for (size_t i = open_.size(); i-- > 0;) {
    const StackEntry& e = open_[i];
    if (e.ns == Namespace::Html && e.tag == t) return true;
    if (is_boundary(e, scope)) return false;
  }
  return false;
}

// Asks for one particular element and not for a tag: another element of the same name nearer the
// top does not count as a match.
bool TreeBuilder::node_in_scope(NodeId node) const {
  for (size_t i = open_.size(); i-- > 0;) {
    if (open_[i].node == node) return true;
    if (is_boundary(open_[i], Scope::Default)) return false;
  }
  return false;
}

// Pops elements with optional end tags off the top until another kind, or the spare tag, is
// current. The spare one is what the caller closes itself: with li spared, an open p inside the li
// is popped and the li stays.
void TreeBuilder::generate_implied_end_tags(TagId spare) {
  while (!open_.empty() && current().ns == Namespace::Html && current().tag != spare &&
         sets::kImpliedEnd.contains(current().tag))
    pop();
}

// A p must be open, or pop_until would empty the stack. Both callers see to that, one by the scope
// test and one by inserting a p first.
void TreeBuilder::close_p() {
  generate_implied_end_tags(tag::p);
  pop_until(tag::p);
}

void TreeBuilder::close_p_in_button_scope() {
  if (in_scope(tag::p, Scope::Button)) close_p();
}

// ---- insertion --------------------------------------------------------------

TreeBuilder::Place TreeBuilder::place_for(std::optional<NodeId> override_target) const {
  using namespace tag;
  // With nothing open the new node goes into the document itself, which is node 0. A result
  // without a sibling to insert before means appending as the last child.
  if (open_.empty() && !override_target) return {0, std::nullopt};
  size_t index = open_.size() - 1;
  if (override_target) {
    // SIZE_MAX marks "not on the stack". Such a target takes the node as a plain child, with no
    // fostering and no depth limit, since both need its stack entry.
    index = SIZE_MAX;
    for (size_t i = open_.size(); i-- > 0;)
      if (open_[i].node == *override_target) {
        index = i;
        break;
      }
    if (index == SIZE_MAX) return {*override_target, std::nullopt};
  }
  const StackEntry& target = open_[index];
  // Content that is not allowed straight inside a table is moved out in front of it. This happens
  // only while the flag is set and the target is one of these table parts: inside a cell, say, the
  // target is the td and nodes go in normally.
  if (foster_parenting_ && target.ns == Namespace::Html && one_of(target.tag, {table, tbody, tfoot, thead, tr})) {
    std::optional<size_t> last_table, last_template;
    if (long i = index_.top_tag(table); i >= 0) last_table = size_t(i);
    if (long i = index_.top_tag(template_); i >= 0) last_template = size_t(i);
    // A template opened inside the last table holds its own contents, so the node goes there and
    // not out past the template.
    if (last_template && (!last_table || *last_template > *last_table)) return {open_[*last_template].node, std::nullopt};
    // No table is open, so the bottom element of the stack takes the node.
    if (!last_table) return {open_[0].node, std::nullopt};
    NodeId table_node = open_[*last_table].node;
    // The usual case: the node becomes the sibling just before the table.
    if (auto parent = document.nodes[table_node].parent) return {*parent, table_node};
    // A table that has been taken out of the tree has no sibling position, so the element below it
    // on the stack takes the node instead.
    return {open_[*last_table == 0 ? 0 : *last_table - 1].node, std::nullopt};
  }
  // Limits the depth of the tree. From this position on, new nodes become siblings of the target
  // instead of its children, so the stack may grow further while the tree does not get deeper.
  if (index >= kMaxNestingIndex) {
    auto parent = document.nodes[target.node].parent;
    return {parent.value_or(target.node), std::nullopt};
  }
  return {target.node, std::nullopt};
}

// The token's attributes: the tokenizer makes each tag's list at its size,
// and the element takes it whole.
std::vector<dom::Attribute> TreeBuilder::take_attributes(TagToken& t) { return std::move(t.attrs); }

// Does what place_for decided; a place must be used before the tree changes again, because its
// sibling may move.
void TreeBuilder::insert_at(const Place& place, NodeId node) {
  if (place.before)
    document.insert_before(place.parent, node, place.before);
  else
    document.append_child(place.parent, node);
}

// Notes where the start tag of `node` ends when it gives an event handler
// attribute (a name beginning "on"): the handlers' positions count from there.
void TreeBuilder::note_handler_tag(NodeId node, const std::vector<dom::Attribute>& attrs) {
  for (const dom::Attribute& a : attrs) {
    // The name must be longer than "on" alone. One record for a tag is enough, as all its handlers
    // count from the same position, so the loop ends at the first.
    if (a.name.size() > 2 && a.name[0] == 'o' && a.name[1] == 'n') {
      // While a start tag is handled, offset() is the position right after its ">". Called for a
      // later token it would give a wrong position.
      if (tokenizer) handler_tags.emplace_back(node, tokenizer->offset());
      return;
    }
  }
}

// Moves the attribute list out of the token, so whatever a caller wants from t.attrs must be read
// before. The name and tag id stay usable afterwards.
NodeId TreeBuilder::insert_html_element(TagToken& t) {
  Place place = appropriate_place();
  NodeId node = document.create_element(t.name, take_attributes(t));
  // Read back from the element, since the token's own list has already been moved away.
  note_handler_tag(node, document.element(node)->attrs);
  insert_at(place, node);
  push_open(node, t.tag, Namespace::Html, false);
  return node;
}

// Makes elements that the markup implies but does not contain, such as head, body, tbody or tr;
// they have no attributes.
NodeId TreeBuilder::insert_element_named(std::string_view name) {
  Place place = appropriate_place();
  NodeId node = document.create_element(name, {});
  insert_at(place, node);
  push_open(node, tag_id(name), Namespace::Html, false);
  return node;
}

// For elements without content: the push and pop leave the stack as it was, so that nothing that
// follows becomes a child.
void TreeBuilder::insert_and_pop(TagToken& t) {
  insert_html_element(t);
  pop();
}

// Without a token a plain html element is made. The root goes straight into document node 0, as
// there is no open element yet to ask for a place.
void TreeBuilder::insert_root(TagToken* t) {
  NodeId node = t ? document.create_element(t->name, take_attributes(*t)) : document.create_element("html", {});
  document.append_child(0, node);
  push_open(node, tag::html, Namespace::Html, false);
}

void TreeBuilder::insert_text(std::string_view text) {
  Place place = appropriate_place();
  // A document node holds no text, so text that would land there is dropped.
  if (place.parent == 0) return;
  // Fostered text joins a text node that already stands before the table. In a div holding "a" and
  // then a table, a stray "b" inside the table gives the one text "ab" before it.
  if (place.before) {
    auto prev = document.nodes[*place.before].prev_sibling;
    if (prev) {
      if (dom::TextData* td = document.nodes[*prev].data.text()) {
        td->text.append(text);
        return;
      }
    }
    // Nothing, or something other than text, stands before the table, so the text gets a node of
    // its own there.
    document.insert_before(place.parent, document.create_text(text), place.before);
    return;
  }
  document.append_text(place.parent, text);
}

void TreeBuilder::insert_foreign_element(TagToken& t, Namespace ns) {
  bool integration_point = false;
  if (ns == Namespace::Svg) {
    // The tokenizer lower-cases names, while some SVG attributes are written in mixed case; the
    // table gives these their proper spelling.
    for (dom::Attribute& a : t.attrs)
      if (auto name = svg_attribute_name(a.name)) a.name.assign(*name);
    integration_point = one_of(t.tag, {tag::desc, tag::foreignobject, tag::title});
  } else {
    for (dom::Attribute& a : t.attrs)
      if (a.name == "definitionurl") a.name = "definitionURL";
    if (t.tag == tag::annotation_xml) {
      // Here the attribute decides, so encoding is read now, while the token still has its list;
      // further down the list is moved into the element.
      auto enc = attribute(t.attrs, "encoding");
      integration_point = enc && (equal_ci(*enc, "text/html") || equal_ci(*enc, "application/xhtml+xml"));
    }
  }
  Place place = appropriate_place();
  NodeId node = document.create_element(t.name, take_attributes(t));
  note_handler_tag(node, document.element(node)->attrs);
  // Done before the element goes into the tree; after this, the namespace is known both from the
  // node and from its stack entry.
  if (ns == Namespace::MathMl) document.mark_mathml(node);
  insert_at(place, node);
  push_open(node, t.tag, ns, integration_point);
  // In foreign content a "/>" really closes the element. For HTML elements the flag is not looked
  // at in these functions.
  if (t.self_closing) pop();
}

// Starts an element whose content is text up to its own end tag. The text arrives in mode InText,
// and the end tag pops the element and brings saved_mode_ back.
void TreeBuilder::raw_content(TagToken& t, ContentState state) {
  dom::NodeId node = insert_html_element(t);
  // The offset lies right after the start tag's ">", which is where the script's source begins.
  if (state == ContentState::ScriptData) script_starts.emplace_back(node, tokenizer->offset());
  tokenizer->state = state;
  // Copied into the tokenizer's own string, as the token's name is a view that lasts only while
  // the tag is handed on.
  tokenizer->end_tag_name = t.name;
  saved_mode_ = mode_;
  mode_ = IM::InText;
}

// Adds the attributes of a repeated html or body tag to the element already there. An attribute
// the element has keeps its value: a second body tag can add a class but not replace one.
void TreeBuilder::merge_attributes(NodeId node, TagToken& t) {
  note_handler_tag(node, t.attrs);
  dom::ElementData& e = *document.nodes[node].data.element();
  constexpr size_t kScanned = 32;
  // For short lists comparing each name with the element's own is cheap enough; from 32 attributes
  // on, a set avoids the product of the two lengths.
  if (t.attrs.size() < kScanned) {
    for (dom::Attribute& a : t.attrs)
      if (!dom::has_attribute(e.attrs, a.name)) e.set_attribute(a.name, a.value);
    return;
  }
  // A tag's names are unique, so only the element's own can be there
  // already: those are looked up in a set rather than scanned for every
  // name of a tag of many attributes.
  std::unordered_set<std::string> held;
  for (const dom::Attribute& a : e.attrs) held.insert(a.name);
  // push_back goes past set_attribute, so what the element derives from its id and class has to be
  // refreshed by hand, once after the loop.
  bool id_or_class = false;
  for (dom::Attribute& a : t.attrs) {
    if (held.contains(a.name)) continue;
    id_or_class = id_or_class || a.name == "id" || a.name == "class";
    e.attrs.push_back(dom::Attribute{a.name, a.value});
  }
  if (id_or_class) e.refresh_id_and_classes();
}

// Undoes what the template start tag set up: the element, the marker and the mode entry. Without
// an open template the end tag is ignored, which keeps pop_until from emptying the stack.
void TreeBuilder::end_template() {
  using namespace tag;
  if (!template_open()) return;
  // Wider than generate_implied_end_tags: table parts close here as well, since a template may
  // hold rows or cells with no table around them.
  while (!open_.empty() && current().ns == Namespace::Html &&
         one_of(current().tag, {caption, colgroup, dd, dt, li, optgroup, option, p, rb, rp, rt, rtc, tbody, td,
                                tfoot, th, thead, tr}))
    pop();
  pop_until(template_);
  // Drops the formatting elements opened inside the template together with its marker, so that
  // they are not opened again after it.
  clear_formatting_to_marker();
  if (!template_modes_.empty()) template_modes_.pop_back();
  // Comes last, because it looks at the shortened stack and at the mode of a template still open
  // around this one.
  reset_insertion_mode();
}

// Works out the mode from the stack, for use after elements were popped whose mode is not
// remembered anywhere.
void TreeBuilder::reset_insertion_mode() {
  using namespace tag;
  // Only the elements below decide, and the first entry; the walk starts at
  // the topmost of them.
  long start = 0;
  for (TagId d : {select, td, th, tr, tbody, thead, tfoot, caption, colgroup, table, template_, body, head, frameset,
                  html})
    start = std::max(start, index_.top_tag(d));
  // An entry above start cannot decide, so a deep stack of other elements is skipped. With eight
  // entries and a td at 4 the loop begins at 4. The min covers an empty stack, where the loop does
  // not run at all.
  for (size_t i = std::min(open_.size(), size_t(start) + 1); i-- > 0;) {
    const StackEntry& e = open_[i];
    bool last = i == 0;
    if (e.ns != Namespace::Html) continue;
    switch (e.tag) {
      // tag_below looks at the entries under the select: a table nearer than a template means that
      // table tags have to close the select.
      case select:
        // In a table, unless a template lies between.
        mode_ = index_.tag_below(table, i) > index_.tag_below(template_, i)
                    ? IM::InSelectInTable
                    : IM::InSelect;
        return;
      // A cell as the bottom entry has no row to go back to, so it is passed over and the last
      // check makes it body content.
      case td:
      case th:
        if (!last) {
          mode_ = IM::InCell;
          return;
        }
        break;
      case tr: mode_ = IM::InRow; return;
      case tbody:
      case thead:
      case tfoot: mode_ = IM::InTableBody; return;
      case caption: mode_ = IM::InCaption; return;
      case colgroup: mode_ = IM::InColumnGroup; return;
      case table: mode_ = IM::InTable; return;
      // The innermost template's entry, which template_start_tag replaces once the first tag of
      // its contents is known.
      case template_: mode_ = template_modes_.empty() ? IM::InBody : template_modes_.back(); return;
      case body: mode_ = IM::InBody; return;
      case head:
        if (!last) {
          mode_ = IM::InHead;
          return;
        }
        break;
      case frameset: mode_ = IM::InFrameset; return;
      // Only the root is left, and whether a head was already made tells which side of it parsing
      // is on.
      case html: mode_ = head_element_ ? IM::AfterHead : IM::BeforeHead; return;
      default: break;
    }
    if (last) {
      mode_ = IM::InBody;
      return;
    }
  }
  // Reached with an empty stack, or when the bottom entry is foreign and was skipped.
  mode_ = IM::InBody;
}

// ---- active formatting elements ---------------------------------------------

namespace {

// A signature of an element's name and attributes that does not depend on
// the attributes' order: equal elements, as the Noah's Ark clause compares
// them, have equal signatures.
uint64_t formatting_signature(const dom::ElementData& e) {
  // Spreads each input bit over the whole word, so that the sums below do not let similar hashes
  // cancel out.
  auto mix = [](uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  };
  std::hash<std::string_view> hash;
  uint64_t sig = mix(hash(e.name));
  // Adding makes the order irrelevant: class then id gives the same sum as id then class. The
  // value's hash is mixed before it meets the name's, so name and value cannot change places
  // unnoticed. Wrapping of the unsigned sum does no harm.
  for (const dom::Attribute& a : e.attrs) sig += mix(hash(a.name) ^ mix(hash(a.value) + 1));
  // Different elements may still share a signature by chance, so a match only says that a full
  // comparison is worth making.
  return sig;
}

}  // namespace

// The flag in listed_ answers for nodes not in the list without a walk. Markers hold node 0, so
// they have to be ruled out before the ids are compared.
std::optional<size_t> TreeBuilder::formatting_index(NodeId node) {
  if (node >= listed_.size() || !listed_[node]) return std::nullopt;
  for (size_t i = formatting_.size(); i-- > 0;) {
    // Counts the entries looked at, here and in the other list walks, as a measure of the work
    // done; no decision depends on it.
    ++formatting_steps;
    if (!formatting_[i].marker && formatting_[i].node == node) return i;
  }
  return std::nullopt;
}

// Has to follow each entry put in or taken out, or formatting_index would miss a listed node or
// walk the list in vain.
void TreeBuilder::set_listed(NodeId node, bool listed) {
  if (node >= listed_.size()) listed_.resize(std::max<size_t>(node + 1, listed_.size() * 2), 0);
  listed_[node] = listed;
}

// The counts of the entries between the markers around `index`.
FormattingSegment& TreeBuilder::formatting_segment(size_t index) {
  // There is one segment more than there are markers, so the first is made as soon as the list is
  // used.
  if (segments_.empty()) segments_.emplace_back();
  // The number of markers below index is the segment's number. With markers at 2 and 5, index 4
  // gives segment 1, and so does 5, because an entry inserted there goes in front of that marker.
  size_t k = size_t(std::lower_bound(markers_.begin(), markers_.end(), index) - markers_.begin());
  return segments_[k];
}

// The last entry for `tag` after the last marker.
std::optional<size_t> TreeBuilder::last_formatting(TagId tag) {
  // Looks only at the part after the last marker, which the last segment counts. A count of zero
  // ends it without a walk, so an end tag with no matching entry costs one lookup.
  if (segments_.empty()) return std::nullopt;
  const auto& tags = segments_.back().tags;
  if (auto it = tags.find(tag); it == tags.end() || it->second == 0) return std::nullopt;
  for (size_t i = formatting_.size(); i-- > 0;) {
    ++formatting_steps;
    if (formatting_[i].marker) break;
    if (formatting_[i].tag == tag) return i;
  }
  return std::nullopt;
}

void TreeBuilder::push_marker() {
  if (segments_.empty()) segments_.emplace_back();
  // The marker's position is the size before it is added. markers_ stays sorted because new
  // markers go at the end.
  markers_.push_back(formatting_.size());
  formatting_.push_back({true, 0});
  // A fresh segment for what follows the marker, keeping one more segment than markers.
  segments_.emplace_back();
}

void TreeBuilder::insert_formatting_at(size_t index, NodeId node) {
  const dom::ElementData& e = element(node);
  FormattingEntry entry{false, node, tag_id(e.name), formatting_signature(e)};
  // Found before the markers move, since it is worked out from their present positions.
  FormattingSegment& segment = formatting_segment(index);
  ++segment.sigs[entry.sig];
  ++segment.tags[entry.tag];
  // An entry put in at index pushes up each marker at or after it, the one exactly at index
  // included: with markers at 2 and 5, inserting at 5 makes them 2 and 6.
  for (auto m = std::lower_bound(markers_.begin(), markers_.end(), index); m != markers_.end(); ++m) ++*m;
  formatting_.insert(formatting_.begin() + static_cast<long>(index), entry);
  set_listed(node, true);
}

// The index must be that of an element, not of a marker, as a marker is not counted in a segment.
// The erase comes last because entry refers into the list until then.
void TreeBuilder::remove_formatting_at(size_t index) {
  const FormattingEntry& entry = formatting_[index];
  FormattingSegment& segment = formatting_segment(index);
  --segment.sigs[entry.sig];
  --segment.tags[entry.tag];
  set_listed(entry.node, false);
  // Only markers beyond index move down; the entry removed is no marker, so none can be at index
  // itself.
  for (auto m = std::upper_bound(markers_.begin(), markers_.end(), index); m != markers_.end(); ++m) --*m;
  formatting_.erase(formatting_.begin() + static_cast<long>(index));
}

// A clone takes the place of the node: its name and attributes are the same.
void TreeBuilder::replace_formatting_node(size_t index, NodeId clone) {
  // Only the node and its flags change. Tag and signature are the same for a clone, so the counts
  // of the segment stay right.
  set_listed(formatting_[index].node, false);
  formatting_[index].node = clone;
  set_listed(clone, true);
}

// Removes the entries back to the last marker and the marker itself, or the whole list when there
// is no marker. The counts are not lowered one by one, as their segment is dropped as a whole.
void TreeBuilder::clear_formatting_to_marker() {
  while (!formatting_.empty()) {
    const FormattingEntry& entry = formatting_.back();
    if (entry.marker) {
      // The three lists shrink together, which keeps one more segment than markers.
      formatting_.pop_back();
      markers_.pop_back();
      segments_.pop_back();
      return;
    }
    set_listed(entry.node, false);
    formatting_.pop_back();
  }
  segments_.clear();
}

NodeId TreeBuilder::clone_element(NodeId node) {
  const dom::ElementData& e = element(node);
  // Name and attributes are copied before the new element is made, since e refers to data held by
  // the document that create_element adds to. Children are not copied.
  std::string name = e.name;
  std::vector<dom::Attribute> attrs = e.attrs;
  return document.create_element(name, std::move(attrs));
}

// Opens again the formatting elements that were closed by the structure and not by their own end
// tags. After a p holding an open b and i is closed, the text of the next p gets a new b with a
// new i inside.
void TreeBuilder::reconstruct_formatting() {
  if (formatting_.empty()) return;
  const FormattingEntry& last = formatting_.back();
  // The last entry alone tells whether there is work: if it is open, or is a marker, nothing
  // before it is opened again.
  if (last.marker || is_open(last.node)) return;
  size_t i = formatting_.size() - 1;
  while (i > 0 && !formatting_[i - 1].marker && !is_open(formatting_[i - 1].node)) --i;
  // Goes forward from the earliest closed entry. Each clone is pushed before the next place is
  // asked for, so the clones nest in the order of the list.
  for (; i < formatting_.size(); ++i) {
    Place place = appropriate_place();
    NodeId clone = clone_element(formatting_[i].node);
    insert_at(place, clone);
    push_open(clone, tag_id(element(clone).name), Namespace::Html, false);
    // The list must now point to the clone, or the next call would find the old closed element and
    // clone it once more.
    replace_formatting_node(i, clone);
  }
}

// The Noah's Ark clause: a fourth element equal to three after the last
// marker takes the place of the earliest. The scan runs only when three or
// more entries there share the new element's signature, and stops once it
// has passed them all.
void TreeBuilder::push_formatting(NodeId node) {
  const dom::ElementData& added = element(node);
  const uint64_t sig = formatting_signature(added);
  uint32_t alike = 0;
  if (!segments_.empty()) {
    auto it = segments_.back().sigs.find(sig);
    if (it != segments_.back().sigs.end()) alike = it->second;
  }
  if (alike < 3) alike = 0;  // no three equal ones to find
  size_t count = 0;
  std::optional<size_t> earliest;
  // Passes the entries back to the earliest that shares the signature.
  for (size_t i = formatting_.size(); alike > 0 && i-- > 0;) {
    ++formatting_steps;
    if (formatting_[i].marker) break;
    if (formatting_[i].sig != sig) continue;
    // Signatures can collide, so name and attributes are compared in full before the entry counts
    // as equal.
    const dom::ElementData& e = element(formatting_[i].node);
    // With equal numbers of attributes and unique names, finding each of one side in the other is
    // enough for the two sets to be the same.
    const bool same = e.name == added.name && e.attrs.size() == added.attrs.size() &&
                      std::all_of(e.attrs.begin(), e.attrs.end(), [&](const dom::Attribute& a) {
                        auto v = attribute(added.attrs, a.name);
                        return v && *v == a.value;
                      });
    if (same) {
      ++count;
      // The walk goes backwards, so the last value stored is the earliest entry.
      earliest = i;
    }
    // Counts down the entries with this signature that are still to come; at zero the loop stops
    // instead of going on to the marker.
    --alike;
  }
  // With three open b elements the fourth removes the first from the list, which then holds three
  // again. The removed element stays on the stack; it is only not opened again later.
  if (count >= 3) remove_formatting_at(*earliest);
  insert_formatting_at(formatting_.size(), node);
}

// Closes a formatting element even when it is wrongly nested. Returns true when no entry for the
// tag is listed after the last marker; the caller then treats the token as any other end tag.
// False means that the token is done with.
bool TreeBuilder::adoption_agency(TagId subject, std::string_view name) {
  if (current_is(subject)) {
    // The common case: the element closed is the current node and the last
    // formatting element, which the steps below would find, close and drop.
    if (!formatting_.empty() && !formatting_.back().marker && formatting_.back().node == current().node) {
      pop();
      remove_formatting_at(formatting_.size() - 1);
      return false;
    }
    // The current node has the right tag but is no longer in the list, so there is nothing to
    // rebuild and it is simply closed.
    if (!formatting_index(current().node)) {
      pop();
      return false;
    }
  }
  // Each round moves one block out of the formatting element. Eight rounds bound the work for
  // deeply misnested input; what remains is left as it is.
  for (int outer = 0; outer < 8; ++outer) {
    std::optional<size_t> fi = last_formatting(subject);
    if (!fi) return true;
    const NodeId fe = formatting_[*fi].node;
    // Listed but closed already, for example by the end of the p around it: the end tag only stops
    // it from being opened again.
    if (!is_open(fe)) {
      remove_formatting_at(*fi);
      return false;
    }
    // Open, but behind a boundary such as a table cell: the end tag is ignored and the list keeps
    // its entry.
    if (!node_in_scope(fe)) return false;
    // Searched from the top: the stack may be deep while these elements lie
    // near its top.
    size_t fe_index = open_.size() - 1;
    while (open_[fe_index].node != fe) --fe_index;
    // The furthest block: the special element nearest above the formatting element. It has to
    // survive the closing, so its content is rebuilt around it.
    std::optional<size_t> fb_index;
    for (size_t i = fe_index + 1; i < open_.size(); ++i)
      if (is_special(open_[i])) {
        fb_index = i;
        break;
      }
    // No block inside, so the elements down to and including fe are popped. Others closed on the
    // way, such as an i in a b, stay listed and are opened again by the next text.
    if (!fb_index) {
      while (open_.size() > fe_index) pop();
      remove_formatting_at(*fi);
      return false;
    }
    const NodeId fb = open_[*fb_index].node;
    const NodeId common = open_[fe_index - 1].node;
    // The place in the list where the clone of fe will go; it must be corrected whenever an entry
    // before it is removed.
    size_t bookmark = *fi;
    size_t node_index = *fb_index;
    NodeId last = fb;
    for (int counter = 1;; ++counter) {
      // Steps down the stack from the block to fe. Removing the entry at node_index shifts only
      // those above it, so the next decrement still meets the next lower one.
      --node_index;
      NodeId node = open_[node_index].node;
      if (node == fe) break;
      auto nf = formatting_index(node);
      // Beyond the third element between block and fe, entries are taken out of the list, which
      // limits the clones made in one round.
      if (counter > 3 && nf) {
        remove_formatting_at(*nf);
        if (*nf < bookmark) --bookmark;
        // nf no longer points to a valid entry, and clearing it makes the next test take the node
        // off the stack as well.
        nf.reset();
      }
      if (!nf) {
        remove_open_at(node_index);
        continue;
      }
      NodeId clone = clone_element(node);
      replace_formatting_node(*nf, clone);
      // The clone takes the same stack place with the same name, tag and namespace, so index_ and
      // open_counts_ stay right; only the flags by node id have to be changed by hand.
      open_flags_[node] = 0;
      open_[node_index].node = clone;
      if (clone >= open_flags_.size()) open_flags_.resize(std::max<size_t>(clone + 1, open_flags_.size() * 2), 0);
      open_flags_[clone] = 1;
      // For the first clone, the one nearest the block, the clone of fe must come right after it
      // in the list, so that it is opened inside it later.
      if (last == fb) bookmark = *nf + 1;
      document.append_child(clone, last);
      last = clone;
    }
    // Taken out before its new place is worked out; place_for then applies fostering if the common
    // ancestor is a table part.
    document.detach(last);
    insert_at(place_for(common), last);
    // The block's children move into a new copy of fe, and that copy becomes the block's only
    // child. So b holding "1" and a p with "2", closed by the b end tag, becomes b with "1"
    // followed by p with a b around "2".
    NodeId clone = clone_element(fe);
    while (auto c = document.nodes[fb].first_child) document.append_child(clone, *c);
    document.append_child(fb, clone);
    // Looked up again, because entries removed in the inner loop may have moved it since fi was
    // found.
    size_t fe_entry = *formatting_index(fe);
    remove_formatting_at(fe_entry);
    if (fe_entry < bookmark) --bookmark;
    // The bookmark is held to the end of the list, so the insertion cannot go past it.
    insert_formatting_at(std::min(bookmark, formatting_.size()), clone);
    // fe leaves the stack before the block is searched for, as its removal moves the block down by
    // one. The clone then goes right above the block, and the next round finds it as the entry to
    // close.
    remove_open(fe);
    size_t at = open_.size() - 1;
    while (open_[at].node != fb) --at;
    insert_open_at(at + 1, StackEntry{clone, tag_id(name), Namespace::Html, false});
  }
  return false;
}

// ---- tokens -----------------------------------------------------------------

void TreeBuilder::process_comment(std::string_view data) {
  NodeId c = document.create_comment(data);
  // A comment changes no mode. Outside the root it belongs to the document, and after the body to
  // the html element; otherwise it goes where any node would.
  switch (mode_) {
    case IM::Initial:
    case IM::BeforeHtml:
    case IM::AfterAfterBody: document.append_child(0, c); return;
    case IM::AfterBody: document.append_child(open_.empty() ? 0 : open_[0].node, c); return;
    default: insert_at(appropriate_place(), c); return;
  }
}

void TreeBuilder::process_doctype(const DoctypeToken& d) {
  // A doctype counts only as the first thing in the document; a later one is ignored, so it cannot
  // change the quirks flags.
  if (mode_ != IM::Initial) return;
  document.append_child(
      0, document.create_doctype(d.name.value_or(""), d.public_id.value_or(""), d.system_id.value_or("")));
  document.quirks = quirks_doctype(d);
  // The two flags exclude each other: limited quirks is looked at only when full quirks was ruled
  // out.
  document.limited_quirks = !document.quirks && limited_quirks_doctype(d);
  mode_ = IM::BeforeHtml;
}

void TreeBuilder::process_eof() {
  // Input that ends inside a raw text element is judged by the mode the element was started in,
  // not by InText.
  const IM at_end = mode_ == IM::InText ? saved_mode_ : mode_;
  past_head = !template_open() && at_end != IM::Initial && at_end != IM::BeforeHtml && at_end != IM::BeforeHead &&
              at_end != IM::InHead && at_end != IM::InHeadNoscript && at_end != IM::AfterHead;
  passes_ = 0;
  if (tokenizer) tokenizer->skip_newline = false;
  // Each pass supplies one missing part or closes one construct. Empty input runs through Initial,
  // BeforeHtml, BeforeHead, InHead and AfterHead to InBody, which leaves html, head and body in
  // the tree; the bound ends the loop if templates are nested deeply.
  for (int i = 0; i < 20; ++i) {
    bool again = true;
    switch (mode_) {
      case IM::Initial:
        document.quirks = true;
        mode_ = IM::BeforeHtml;
        break;
      case IM::BeforeHtml:
        insert_root(nullptr);
        mode_ = IM::BeforeHead;
        break;
      case IM::BeforeHead:
        head_element_ = insert_element_named("head");
        mode_ = IM::InHead;
        break;
      case IM::InHead:
        pop();
        mode_ = IM::AfterHead;
        break;
      case IM::InHeadNoscript:
        pop();
        mode_ = IM::InHead;
        break;
      case IM::AfterHead:
        insert_element_named("body");
        mode_ = IM::InBody;
        break;
      case IM::InText:
        pop();
        mode_ = saved_mode_;
        break;
      case IM::InColumnGroup:
        // With a template as the current node there is no colgroup to close, and the case goes on
        // to the template handling.
        if (current_is(tag::colgroup)) {
          pop();
          mode_ = IM::InTable;
          break;
        }
        [[fallthrough]];
      default:
        // End of file inside template contents closes the templates so that
        // the document still gets its body.
        if (template_open()) {
          pop_until(tag::template_);
          clear_formatting_to_marker();
          if (!template_modes_.empty()) template_modes_.pop_back();
          // The mode found here may ask for further passes, for instance to make the body after a
          // template in the head.
          reset_insertion_mode();
        } else {
          again = false;
        }
        break;
    }
    if (!again) break;
  }
  while (!open_.empty()) pop();
}

void TreeBuilder::process_text(std::string_view text) {
  for (uint32_t pass = 0; pass < kMaxTextPasses && !text.empty(); ++pass) {
    // Text in SVG or MathML goes in as it is, without the mode rules and without opening
    // formatting elements again.
    if (in_foreign() && !is_mathml_text_point(current()) && !current().html_integration_point) {
      insert_text(text);
      if (!all_space(text)) frameset_ok_ = false;
      return;
    }
    // A step cuts what it has used off the front of text; true means that the rest is to be
    // handled in the new mode.
    if (!text_step(text)) return;
  }
}

bool TreeBuilder::text_step(std::string_view& text) {
  size_t ws = whitespace_prefix(text);
  // Keeps the white space at the front in the current element and tells whether other text is
  // left. That remaining text is what ends the present mode.
  auto insert_leading_space = [&] {
    if (ws) insert_text(text.substr(0, ws));
    text.remove_prefix(ws);
    return !text.empty();
  };
  switch (mode_) {
    case IM::Initial:
      // Before the head white space is thrown away, so a line break between doctype and html makes
      // no node.
      text.remove_prefix(ws);
      if (text.empty()) return false;
      document.quirks = true;
      mode_ = IM::BeforeHtml;
      return true;
    case IM::BeforeHtml:
      text.remove_prefix(ws);
      if (text.empty()) return false;
      insert_root(nullptr);
      mode_ = IM::BeforeHead;
      return true;
    case IM::BeforeHead:
      text.remove_prefix(ws);
      if (text.empty()) return false;
      head_element_ = insert_element_named("head");
      mode_ = IM::InHead;
      return true;
    case IM::InHead:
      if (!insert_leading_space()) return false;
      // Text that is not white space cannot stand in the head, so the head is closed and the text
      // goes on towards an implied body.
      pop();
      mode_ = IM::AfterHead;
      return true;
    case IM::InHeadNoscript:
      if (!insert_leading_space()) return false;
      pop();
      mode_ = IM::InHead;
      return true;
    case IM::AfterHead:
      if (!insert_leading_space()) return false;
      insert_element_named("body");
      mode_ = IM::InBody;
      return true;
    case IM::InBody:
    case IM::InTemplate:
    case IM::InCaption:
    case IM::InCell:
      reconstruct_formatting();
      insert_text(text);
      // White space alone leaves frameset_ok_ as it was, so a frameset may still replace a body
      // that holds nothing else.
      if (ws != text.size()) frameset_ok_ = false;
      return false;
    case IM::InText:
    case IM::InSelect:
    case IM::InSelectInTable: insert_text(text); return false;
    case IM::InTable:
    case IM::InTableBody:
    case IM::InRow:
      // The run is judged as a whole: a run of spaces between rows stays in the table, but " a" is
      // moved out with its space.
      if (ws == text.size() && current().ns == Namespace::Html &&
          one_of(current().tag, {tag::table, tag::tbody, tag::template_, tag::tfoot, tag::thead, tag::tr}))
        insert_text(text);
      else
        foster_text(text);
      return false;
    case IM::InColumnGroup:
      if (!insert_leading_space()) return false;
      // Inside a template there is no colgroup to close, and the rest of the text is dropped.
      if (!current_is(tag::colgroup)) return false;
      pop();
      mode_ = IM::InTable;
      return true;
    case IM::AfterBody:
    case IM::AfterAfterBody:
      // White space after the body's end tag still goes into the tree without leaving this mode;
      // anything else takes parsing back into the body.
      if (ws) {
        reconstruct_formatting();
        insert_text(text.substr(0, ws));
        text.remove_prefix(ws);
      }
      if (text.empty()) return false;
      mode_ = IM::InBody;
      return true;
    case IM::InFrameset:
    case IM::AfterFrameset: {
      std::string kept;
      // Other characters are left out one by one and do not end the run: "a b" followed by a line
      // break keeps the space and the break.
      for (char c : text)
        if (is_space(c)) kept.push_back(c);
      if (!kept.empty()) insert_text(kept);
      return false;
    }
  }
  return false;
}

void TreeBuilder::foster_text(std::string_view text) {
  // The flag is set for the reconstruction as well, so that clones of formatting elements land
  // before the table along with the text they are to hold.
  foster_parenting_ = true;
  reconstruct_formatting();
  insert_text(text);
  if (!all_space(text)) frameset_ok_ = false;
  // Must be cleared again, or later nodes that do belong in the table would be moved out of it
  // too.
  foster_parenting_ = false;
}

void TreeBuilder::dispatch_start_tag(TagToken& t) {
  // Starts the pass count afresh for this token; the process functions only ever raise it.
  passes_ = 0;
  if (open_.empty()) return process_start_tag(t);
  const StackEntry& c = current();
  // Decides between HTML and foreign rules by the current node. In a MathML text element HTML
  // rules hold except for mglyph and malignmark, and an svg tag in annotation_xml uses them so
  // that it starts SVG content.
  bool html_rules = c.ns == Namespace::Html ||
                    (is_mathml_text_point(c) && t.tag != tag::mglyph && t.tag != tag::malignmark) ||
                    (c.ns == Namespace::MathMl && c.tag == tag::annotation_xml && t.tag == tag::svg) ||
                    c.html_integration_point;
  if (html_rules) return process_start_tag(t);
  foreign_start_tag(t);
}

void TreeBuilder::foreign_start_tag(TagToken& t) {
  if (is_breakout(t)) {
    // Pops the foreign elements until HTML content is possible again: a p inside svg and g closes
    // both and is then handled by the current mode.
    while (!open_.empty() && !(current().ns == Namespace::Html || is_mathml_text_point(current()) ||
                               current().html_integration_point))
      pop();
    return process_start_tag(t);
  }
  // A child of a foreign element takes over its namespace, whatever its name.
  insert_foreign_element(t, current().ns);
}

void TreeBuilder::dispatch_end_tag(std::string_view name, TagId t) {
  passes_ = 0;
  if (open_.empty() || current().ns == Namespace::Html) return process_end_tag(name, t);
  // From the current node down to the second entry, the first of a foreign
  // element of that name and an HTML element decides.
  const long html = index_.top_stop(StackIndex::kHtml);
  const long named = StackIndex::top_name(index_.foreign_names, name);
  // With html, body, svg and g at 0 to 3, an svg end tag finds named 2 above html 1 and pops g and
  // svg. A p end tag finds no foreign match and goes to the HTML rules. Position 0 is not popped.
  if (named > html && named > 0) {
    while (open_.size() > size_t(named)) pop();
    return;
  }
  if (html > 0) return process_end_tag(name, t);
}

void TreeBuilder::process_start_tag(TagToken& t) {
  // passes_ goes on counting from the dispatch, so the limit holds for the token as a whole.
  while (++passes_ <= kMaxTagPasses)
    if (!start_tag_step(t)) return;
}

void TreeBuilder::process_end_tag(std::string_view name, TagId t) {
  while (++passes_ <= kMaxTagPasses)
    if (!end_tag_step(name, t)) return;
}

// Handles the tag once under the present mode. True asks for another pass, so a step that returns
// it has to have changed the mode or the stack first, or the passes would be spent for nothing.
bool TreeBuilder::start_tag_step(TagToken& t) {
  using namespace tag;
  switch (mode_) {
    case IM::Initial:
      document.quirks = true;
      mode_ = IM::BeforeHtml;
      return true;
    case IM::BeforeHtml:
      if (t.tag == html) {
        // The author's html tag carries attributes and becomes the root itself; any other tag gets
        // an implied root and is then looked at again.
        insert_root(&t);
        mode_ = IM::BeforeHead;
        return false;
      }
      insert_root(nullptr);
      mode_ = IM::BeforeHead;
      return true;
    case IM::BeforeHead:
      if (t.tag == html) return in_body_start_tag(t);
      if (t.tag == head) {
        head_element_ = insert_html_element(t);
        mode_ = IM::InHead;
        return false;
      }
      head_element_ = insert_element_named("head");
      mode_ = IM::InHead;
      return true;
    case IM::InHead: return in_head_start_tag(t);
    case IM::InHeadNoscript:
      if (t.tag == html) return in_body_start_tag(t);
      if (one_of(t.tag, {basefont, bgsound, link, meta, noframes, style})) return in_head_start_tag(t);
      // A head or nested noscript tag is dropped here; other tags close the noscript and are
      // handled as head content.
      if (t.tag == head || t.tag == noscript) return false;
      pop();
      mode_ = IM::InHead;
      return true;
    case IM::AfterHead:
      if (t.tag == html) return in_body_start_tag(t);
      if (t.tag == body) {
        insert_html_element(t);
        frameset_ok_ = false;
        mode_ = IM::InBody;
        return false;
      }
      if (t.tag == frameset) {
        insert_html_element(t);
        mode_ = IM::InFrameset;
        return false;
      }
      if (one_of(t.tag, {base, basefont, bgsound, link, meta, noframes, script, style, template_, title})) {
        if (!head_element_) return in_head_start_tag(t);
        NodeId h = *head_element_;
        // Such a tag after the head still belongs in it, so the head is put back on the stack for
        // the time of this one tag.
        push_open(h, head, Namespace::Html, false);
        bool again = in_head_start_tag(t);
        // Taken out by node and not popped: a script, style, title or template just inserted lies
        // above it and has to stay open.
        remove_open(h);
        return again;
      }
      if (t.tag == head) return false;
      insert_element_named("body");
      mode_ = IM::InBody;
      return true;
    case IM::InBody: return in_body_start_tag(t);
    case IM::InTemplate: return template_start_tag(t);
    case IM::InText: return false;
    case IM::InTable: return in_table_start_tag(t);
    case IM::InCaption: return caption_start_tag(t);
    case IM::InColumnGroup: return column_group_start_tag(t);
    case IM::InTableBody: return table_body_start_tag(t);
    case IM::InRow: return row_start_tag(t);
    case IM::InCell: return cell_start_tag(t);
    case IM::InSelect: return in_select_start_tag(t);
    case IM::InSelectInTable:
      if (one_of(t.tag, {caption, table, tbody, td, tfoot, th, thead, tr})) {
        // Table parts do not belong in a select, so it is closed first and the tag then goes to
        // the table's mode.
        pop_until(select);
        reset_insertion_mode();
        return true;
      }
      return in_select_start_tag(t);
    case IM::AfterBody:
    case IM::AfterAfterBody:
      if (t.tag == html) return in_body_start_tag(t);
      // Content after the body's end tag goes into the body after all, which is possible because
      // body and html were left on the stack.
      mode_ = IM::InBody;
      return true;
    case IM::InFrameset:
    case IM::AfterFrameset: return frameset_start_tag(t);
  }
  return false;
}

bool TreeBuilder::end_tag_step(std::string_view name, TagId t) {
  using namespace tag;
  switch (mode_) {
    case IM::Initial:
      document.quirks = true;
      mode_ = IM::BeforeHtml;
      return true;
    case IM::BeforeHtml:
      // Only these end tags imply the missing elements; a stray one of another name is dropped
      // without making a root.
      if (!one_of(t, {head, body, html, br})) return false;
      insert_root(nullptr);
      mode_ = IM::BeforeHead;
      return true;
    case IM::BeforeHead:
      if (!one_of(t, {head, body, html, br})) return false;
      head_element_ = insert_element_named("head");
      mode_ = IM::InHead;
      return true;
    case IM::InHead:
      if (t == head) {
        pop();
        mode_ = IM::AfterHead;
        return false;
      }
      if (one_of(t, {body, html, br})) {
        pop();
        mode_ = IM::AfterHead;
        return true;
      }
      if (t == template_) end_template();
      return false;
    case IM::InHeadNoscript:
      if (t == noscript) {
        pop();
        mode_ = IM::InHead;
        return false;
      }
      if (t == br) {
        pop();
        mode_ = IM::InHead;
        return true;
      }
      return false;
    case IM::AfterHead:
      if (one_of(t, {body, html, br})) {
        insert_element_named("body");
        mode_ = IM::InBody;
        return true;
      }
      if (t == template_) end_template();
      return false;
    case IM::InBody: return in_body_end_tag(name, t);
    case IM::InTemplate:
      if (t == template_) end_template();
      return false;
    case IM::InText:
      // The tokenizer ends raw text only at the matching end tag, so the current node is the
      // element to close and its name is not compared.
      pop();
      mode_ = saved_mode_;
      return false;
    case IM::InTable: return in_table_end_tag(name, t);
    case IM::InCaption: return caption_end_tag(name, t);
    case IM::InColumnGroup: return column_group_end_tag(name, t);
    case IM::InTableBody: return table_body_end_tag(name, t);
    case IM::InRow: return row_end_tag(name, t);
    case IM::InCell: return cell_end_tag(name, t);
    case IM::InSelect: return in_select_end_tag(name, t);
    case IM::InSelectInTable:
      if (one_of(t, {caption, table, tbody, td, tfoot, th, thead, tr})) {
        // Without the table part in scope the end tag has nothing to close, and the select must
        // stay open.
        if (!in_scope(t, Scope::Table)) return false;
        pop_until(select);
        reset_insertion_mode();
        return true;
      }
      return in_select_end_tag(name, t);
    case IM::AfterBody:
      if (t == html) {
        mode_ = IM::AfterAfterBody;
        return false;
      }
      // A stray end tag after the body puts the mode back to InBody, where the same tag is then
      // handled by the usual rules.
      mode_ = IM::InBody;
      return true;
    case IM::AfterAfterBody: mode_ = IM::InBody; return true;
    case IM::InFrameset:
      // The size test keeps the root on the stack. Closing an inner frameset leaves the outer one
      // current, so the mode changes only with the outermost.
      if (t == frameset && open_.size() > 1) {
        pop();
        if (!current_is(frameset)) mode_ = IM::AfterFrameset;
      }
      return false;
    case IM::AfterFrameset:
      if (t == html) mode_ = IM::AfterAfterBody;
      return false;
  }
  return false;
}

// Also used by the body, table, select, template and frameset modes for the tags they share with
// the head.
bool TreeBuilder::in_head_start_tag(TagToken& t) {
  using namespace tag;
  switch (t.tag) {
    case base:
    case basefont:
    case bgsound:
    case link:
    case meta: insert_and_pop(t); return false;
    case title: raw_content(t, ContentState::Rcdata); return false;
    case noframes:
    case style: raw_content(t, ContentState::Rawtext); return false;
    case script: raw_content(t, ContentState::ScriptData); return false;
    case noscript:
      // A document that runs scripts reads what a noscript holds as text.
      if (scripting) {
        raw_content(t, ContentState::Rawtext);
        return false;
      }
      insert_html_element(t);
      // Without scripting the content of noscript is parsed as markup, under its own mode until
      // the end tag.
      mode_ = IM::InHeadNoscript;
      return false;
    case template_:
      insert_html_element(t);
      // The marker separates the template's formatting elements from those outside; end_template
      // removes both marker and mode entry again.
      push_marker();
      frameset_ok_ = false;
      mode_ = IM::InTemplate;
      template_modes_.push_back(IM::InTemplate);
      return false;
    case head: return false;
    case html: return in_body_start_tag(t);
    default:
      // Pops the head. Only mode InHead gets here, as the other callers pass on tags that have a
      // case above; from elsewhere the pop would take a wrong element.
      pop();
      mode_ = IM::AfterHead;
      return true;
  }
}

// The first start tag inside a template's contents settles the mode they
// are parsed in: table parts are kept as they would be in a table, a row
// or a cell, and anything else makes them body content.
bool TreeBuilder::template_start_tag(TagToken& t) {
  using namespace tag;
  if (one_of(t.tag, {base, basefont, bgsound, link, meta, noframes, script, style, template_, title}))
    return in_head_start_tag(t);
  IM next = IM::InBody;
  if (one_of(t.tag, {caption, colgroup, tbody, tfoot, thead})) next = IM::InTable;
  else if (t.tag == col) next = IM::InColumnGroup;
  else if (t.tag == tr) next = IM::InTableBody;
  else if (t.tag == td || t.tag == th) next = IM::InRow;
  // Recorded as well as set, so that reset_insertion_mode comes back to it after a nested element
  // closes.
  if (!template_modes_.empty()) template_modes_.back() = next;
  mode_ = next;
  // The tag itself has not been used yet: a tr chooses InTableBody here and is inserted there on
  // the next pass.
  return true;
}

// ---- in body ----------------------------------------------------------------

bool TreeBuilder::in_body_start_tag(TagToken& t) {
  using namespace tag;
  switch (t.tag) {
    case html:
      // The root exists already, so only attributes it lacks are added. Inside a template the tag
      // has no effect.
      if (!template_open() && !open_.empty()) merge_attributes(open_[0].node, t);
      return false;
    case base:
    case basefont:
    case bgsound:
    case link:
    case meta:
    case noframes:
    case script:
    case style:
    case template_:
    case title: return in_head_start_tag(t);
    case body:
      // The body, if there is one, is the second entry on the stack; without it there is no
      // element to merge into.
      if (open_.size() < 2 || !(open_[1].ns == Namespace::Html && open_[1].tag == body) || template_open())
        return false;
      frameset_ok_ = false;
      merge_attributes(open_[1].node, t);
      return false;
    case frameset:
      if (open_.size() < 2 || open_[1].tag != body || !frameset_ok_) return false;
      // A frameset takes the place of the body, which is allowed only as long as nothing has
      // cleared frameset_ok_. The body leaves the tree first, and then all but the root is popped.
      document.detach(open_[1].node);
      while (open_.size() > 1) pop();
      insert_html_element(t);
      mode_ = IM::InFrameset;
      return false;
    case address: case article: case aside: case blockquote: case center: case details: case dialog:
    case dir: case div: case dl: case fieldset: case figcaption: case figure: case footer: case header:
    case hgroup: case main: case menu: case nav: case ol: case p: case search: case section:
    case summary: case ul:
      close_p_in_button_scope();
      insert_html_element(t);
      return false;
    case h1: case h2: case h3: case h4: case h5: case h6:
      close_p_in_button_scope();
      // Headings do not nest directly: an h2 right inside an open h1 closes it. A heading further
      // down the stack stays open.
      if (!open_.empty() && current().ns == Namespace::Html && one_of(current().tag, {h1, h2, h3, h4, h5, h6}))
        pop();
      insert_html_element(t);
      return false;
    case pre:
    case listing:
      close_p_in_button_scope();
      insert_html_element(t);
      // A line break right after the start tag is not part of the content; the tokenizer drops it
      // from the next text run.
      tokenizer->skip_newline = true;
      frameset_ok_ = false;
      return false;
    case form:
      // Outside templates only one form can be open at a time, and a second start tag is ignored.
      // Forms in a template are not recorded, so the two do not affect each other.
      if (form_element_ && !template_open()) return false;
      close_p_in_button_scope();
      {
        NodeId f = insert_html_element(t);
        if (!template_open()) form_element_ = f;
      }
      return false;
    case li:
    case dd:
    case dt: list_item_start_tag(t); return false;
    case plaintext:
      close_p_in_button_scope();
      insert_html_element(t);
      tokenizer->state = ContentState::Plaintext;
      return false;
    case button:
      // A button cannot contain another one, so the open one is closed first.
      if (in_scope(button)) {
        generate_implied_end_tags();
        pop_until(button);
      }
      reconstruct_formatting();
      insert_html_element(t);
      frameset_ok_ = false;
      return false;
    case a: a_start_tag(t); return false;
    case b: case big: case code: case em: case font: case i: case s: case small: case strike:
    case strong: case tt: case u:
      reconstruct_formatting();
      push_formatting(insert_html_element(t));
      return false;
    case nobr:
      reconstruct_formatting();
      if (in_scope(nobr)) {
        // nobr does not nest. The open one is closed as by an end tag, and what that closed is
        // opened again before the new one goes in.
        if (adoption_agency(nobr, "nobr")) any_other_end_tag("nobr", nobr);
        reconstruct_formatting();
      }
      push_formatting(insert_html_element(t));
      return false;
    case applet:
    case marquee:
    case object:
      reconstruct_formatting();
      insert_html_element(t);
      // Keeps formatting elements opened inside from being opened again outside; the matching end
      // tag clears back to this marker.
      push_marker();
      frameset_ok_ = false;
      return false;
    case table:
      // In quirks mode a table may stand inside a p, so the p is left open.
      if (!document.quirks) close_p_in_button_scope();
      insert_html_element(t);
      frameset_ok_ = false;
      mode_ = IM::InTable;
      return false;
    case image:
      // Name and tag id change together: the element is made from the name, while the later cases
      // and the stack go by the id.
      t.name = "img";
      t.tag = img;
      [[fallthrough]];
    case area: case br: case embed: case img: case keygen: case wbr:
      reconstruct_formatting();
      insert_and_pop(t);
      frameset_ok_ = false;
      return false;
    case input: {
      // Read first, because inserting the element moves the attributes out of the token.
      bool hidden = is_hidden_input(t);
      reconstruct_formatting();
      insert_and_pop(t);
      if (!hidden) frameset_ok_ = false;
      return false;
    }
    case param:
    case source:
    case track: insert_and_pop(t); return false;
    case hr:
      close_p_in_button_scope();
      insert_and_pop(t);
      frameset_ok_ = false;
      return false;
    case textarea:
      insert_html_element(t);
      // Set up by hand like raw_content, with the first line break dropped in addition.
      tokenizer->skip_newline = true;
      tokenizer->state = ContentState::Rcdata;
      tokenizer->end_tag_name = "textarea";
      saved_mode_ = mode_;
      frameset_ok_ = false;
      mode_ = IM::InText;
      return false;
    case xmp:
      close_p_in_button_scope();
      reconstruct_formatting();
      // Set before raw_content, though the order does not matter here: the flag is not read on the
      // way.
      frameset_ok_ = false;
      raw_content(t, ContentState::Rawtext);
      return false;
    case iframe:
      frameset_ok_ = false;
      raw_content(t, ContentState::Rawtext);
      return false;
    case noembed: raw_content(t, ContentState::Rawtext); return false;
    case noscript:
      if (scripting) {
        raw_content(t, ContentState::Rawtext);
      } else {
        reconstruct_formatting();
        insert_html_element(t);
      }
      return false;
    case select:
      reconstruct_formatting();
      insert_html_element(t);
      frameset_ok_ = false;
      // These modes can be current here because table, caption and cell handlers pass tags on to
      // the body rules. In such a place, table tags must be able to close the select.
      if (mode_ == IM::InTable || mode_ == IM::InCaption || mode_ == IM::InTableBody || mode_ == IM::InRow ||
          mode_ == IM::InCell)
        mode_ = IM::InSelectInTable;
      else
        mode_ = IM::InSelect;
      return false;
    case optgroup:
    case option:
      if (current_is(option)) pop();
      reconstruct_formatting();
      insert_html_element(t);
      return false;
    case rb:
    case rtc:
      if (in_scope(ruby)) generate_implied_end_tags();
      insert_html_element(t);
      return false;
    case rp:
    case rt:
      // An rtc stays open, as rp and rt may stand inside it; rb and rtc above spare nothing.
      if (in_scope(ruby)) generate_implied_end_tags(rtc);
      insert_html_element(t);
      return false;
    case math:
      reconstruct_formatting();
      insert_foreign_element(t, Namespace::MathMl);
      return false;
    case svg:
      reconstruct_formatting();
      insert_foreign_element(t, Namespace::Svg);
      return false;
    // Table parts without a table, and a second head, are dropped, while their content is still
    // parsed.
    case caption: case col: case colgroup: case frame: case head: case tbody: case td: case tfoot:
    case th: case thead: case tr:
      return false;
    default:
      reconstruct_formatting();
      insert_html_element(t);
      return false;
  }
}

void TreeBuilder::list_item_start_tag(TagToken& t) {
  using namespace tag;
  frameset_ok_ = false;
  // The topmost open li (for an li) or dd or dt (for the others) closes
  // unless the search stops above it.
  TagId closes = li;
  // The positions come from the index, so no walk over the stack is needed; -1 means that none is
  // open.
  long at = index_.top_tag(li);
  if (t.tag != li) {
    const long dd_at = index_.top_tag(dd), dt_at = index_.top_tag(dt);
    // Of dd and dt the one nearer the top closes, whichever of the two the new tag is.
    closes = dd_at > dt_at ? dd : dt;
    at = std::max(dd_at, dt_at);
  }
  // An li is a stop itself, so equal positions mean that nothing lies in between. With ul at 2, li
  // at 3 and a second ul at 4, the stop 4 is above 3, and the new li nests instead of closing the
  // outer one.
  if (at >= 0 && at >= index_.top_stop(StackIndex::kListItem)) {
    generate_implied_end_tags(closes);
    pop_until(closes);
  }
  close_p_in_button_scope();
  insert_html_element(t);
}

// Links do not nest: an a still in the list is closed before the new one goes in.
void TreeBuilder::a_start_tag(TagToken& t) {
  if (auto i = last_formatting(tag::a)) {
    NodeId node = formatting_[*i].node;
    if (adoption_agency(tag::a, "a")) any_other_end_tag("a", tag::a);
    // The adoption agency can leave the old link in place, for example when it is out of scope, so
    // it is taken off both the list and the stack here. The node id was kept because positions may
    // have changed.
    if (auto k = formatting_index(node)) remove_formatting_at(*k);
    if (is_open(node)) remove_open(node);
  }
  reconstruct_formatting();
  push_formatting(insert_html_element(t));
}

bool TreeBuilder::in_body_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  switch (t) {
    case template_: end_template(); return false;
    case body:
      // Only the mode changes; body stays on the stack, so late content can still be put into it.
      if (in_scope(body)) mode_ = IM::AfterBody;
      return false;
    case html:
      if (!in_scope(body)) return false;
      mode_ = IM::AfterBody;
      // Handled again in AfterBody, where the html end tag moves on to AfterAfterBody.
      return true;
    case address: case article: case aside: case blockquote: case button: case center: case details:
    case dialog: case dir: case div: case dl: case fieldset: case figcaption: case figure: case footer:
    case header: case hgroup: case listing: case main: case menu: case nav: case ol: case pre:
    case search: case section: case summary: case ul:
      if (!in_scope(t)) return false;
      // Elements with optional end tags are closed first; pop_until then closes whatever else is
      // still open inside.
      generate_implied_end_tags();
      pop_until(t);
      return false;
    case form:
      if (!template_open()) {
        // Copied before the reset, as the pointer is cleared even when the form turns out not to
        // be in scope.
        auto node = form_element_;
        form_element_.reset();
        if (!node || !node_in_scope(*node)) return false;
        generate_implied_end_tags();
        // Only the form's own entry goes: a div opened in it and not yet closed stays open and
        // goes on taking content.
        remove_open(*node);
      } else if (in_scope(form)) {
        generate_implied_end_tags();
        pop_until(form);
      }
      return false;
    case p:
      // An end tag without an open p makes an empty p, which also guarantees close_p an element to
      // find.
      if (!in_scope(p, Scope::Button)) insert_element_named("p");
      close_p();
      return false;
    case li:
      if (!in_scope(li, Scope::ListItem)) return false;
      generate_implied_end_tags(li);
      pop_until(li);
      return false;
    case dd:
    case dt:
      if (!in_scope(t)) return false;
      generate_implied_end_tags(t);
      pop_until(t);
      return false;
    case h1: case h2: case h3: case h4: case h5: case h6: {
      // Any heading in scope closes the topmost heading.
      bool found = false;
      // The levels need not agree: an h2 end tag closes an open h1.
      for (TagId h : {h1, h2, h3, h4, h5, h6}) found = found || in_scope(h);
      if (!found) return false;
      generate_implied_end_tags();
      pop_until_any({h1, h2, h3, h4, h5, h6});
      return false;
    }
    case a: case b: case big: case code: case em: case font: case i: case nobr: case s: case small:
    case strike: case strong: case tt: case u:
      if (adoption_agency(t, name)) any_other_end_tag(name, t);
      return false;
    case applet:
    case marquee:
    case object:
      if (!in_scope(t)) return false;
      generate_implied_end_tags();
      pop_until(t);
      // Removes the marker that the start tag set, with the formatting entries made since.
      clear_formatting_to_marker();
      return false;
    case br: {
      // A br end tag acts like a br start tag without attributes, so a token is made up for it.
      TagToken token;
      token.name = "br";
      token.tag = br;
      reconstruct_formatting();
      insert_and_pop(token);
      frameset_ok_ = false;
      return false;
    }
    default: any_other_end_tag(name, t); return false;
  }
}

void TreeBuilder::any_other_end_tag(std::string_view name, TagId t) {
  // The topmost HTML element of the name closes unless a special element lies
  // above it; then the token is ignored.
  const long i = t ? index_.top_tag(t) : StackIndex::top_name(index_.html_names, name);
  // Equal positions pass the test, which is the case when the element itself is special. A special
  // element further up makes the end tag do nothing.
  if (i < 0 || i < index_.top_stop(StackIndex::kSpecial)) return;
  // The tag itself is spared, so the entry at i is still there for the loop below, which pops down
  // to and including it.
  generate_implied_end_tags(t);
  while (open_.size() > size_t(i)) pop();
}

// ---- tables -----------------------------------------------------------------

bool TreeBuilder::foster_start_tag(TagToken& t) {
  // Body rules apply to what does not belong in a table, with the flag sending new nodes in front
  // of it. It is cleared at once, so it covers this tag only.
  foster_parenting_ = true;
  bool again = in_body_start_tag(t);
  foster_parenting_ = false;
  return again;
}

bool TreeBuilder::foster_end_tag(std::string_view name, TagId t) {
  foster_parenting_ = true;
  bool again = in_body_end_tag(name, t);
  foster_parenting_ = false;
  return again;
}

bool TreeBuilder::in_table_start_tag(TagToken& t) {
  using namespace tag;
  switch (t.tag) {
    case caption:
      clear_stack_to({table, template_, html});
      // The marker goes in before the caption, and close_caption clears back to it, so formatting
      // from the caption does not reach the table.
      push_marker();
      insert_html_element(t);
      mode_ = IM::InCaption;
      return false;
    case colgroup:
      clear_stack_to({table, template_, html});
      insert_html_element(t);
      mode_ = IM::InColumnGroup;
      return false;
    case col:
      clear_stack_to({table, template_, html});
      insert_element_named("colgroup");
      mode_ = IM::InColumnGroup;
      return true;
    case tbody:
    case tfoot:
    case thead:
      clear_stack_to({table, template_, html});
      insert_html_element(t);
      mode_ = IM::InTableBody;
      return false;
    case td:
    case th:
    case tr:
      clear_stack_to({table, template_, html});
      // A missing level is made one at a time: a td straight in a table gets a tbody here, then a
      // tr in table_body_start_tag, and is inserted itself on the third pass.
      insert_element_named("tbody");
      mode_ = IM::InTableBody;
      return true;
    case table:
      // A table tag straight inside a table closes the open one and then starts its successor
      // beside it.
      if (!in_scope(table, Scope::Table)) return false;
      pop_until(table);
      reset_insertion_mode();
      return true;
    case script:
    case style:
    case template_: return in_head_start_tag(t);
    case input:
      // A hidden input shows nothing, so it may stay where it is; other inputs are moved out in
      // front of the table.
      if (!is_hidden_input(t)) return foster_start_tag(t);
      insert_and_pop(t);
      return false;
    case form:
      if (template_open() || form_element_) return false;
      // The form is recorded but closed at once: it stays empty in the tree, while form_element_
      // goes on refusing a second one until an end tag clears it.
      form_element_ = insert_html_element(t);
      pop();
      return false;
    default: return foster_start_tag(t);
  }
}

bool TreeBuilder::in_table_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  switch (t) {
    case table:
      if (!in_scope(table, Scope::Table)) return false;
      pop_until(table);
      reset_insertion_mode();
      return false;
    case body: case caption: case col: case colgroup: case html: case tbody: case td: case tfoot:
    case th: case thead: case tr:
      return false;
    case template_: end_template(); return false;
    default: return foster_end_tag(name, t);
  }
}

// Closes the open caption and goes back to the table; false (the token is
// ignored) when no caption is in table scope.
bool TreeBuilder::close_caption() {
  using namespace tag;
    // The test comes before any change, so an ignored token leaves the stack and mode as they
    // were.
    if (!in_scope(caption, Scope::Table)) return false;
    generate_implied_end_tags();
    pop_until(caption);
    clear_formatting_to_marker();
    mode_ = IM::InTable;
  return true;
}

bool TreeBuilder::caption_start_tag(TagToken& t) {
  using namespace tag;
  if (one_of(t.tag, {caption, col, colgroup, tbody, td, tfoot, th, thead, tr})) return close_caption();
  return in_body_start_tag(t);
}

bool TreeBuilder::caption_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  // A caption end tag is finished once the caption is closed; a table end tag still has to close
  // the table and is handled again.
  if (t == caption || t == table) return close_caption() && t == table;
  if (one_of(t, {body, col, colgroup, html, tbody, td, tfoot, th, thead, tr})) return false;
  return in_body_end_tag(name, t);
}

bool TreeBuilder::column_group_start_tag(TagToken& t) {
  using namespace tag;
  if (t.tag == col) {
    insert_and_pop(t);
    return false;
  }
  if (t.tag == html) return in_body_start_tag(t);
  if (t.tag == template_) return in_head_start_tag(t);
  // In a template the current node is no colgroup, and the tag is ignored instead of popping the
  // template.
  if (!current_is(colgroup)) return false;
  pop();
  mode_ = IM::InTable;
  return true;
}

bool TreeBuilder::column_group_end_tag(std::string_view, TagId t) {
  using namespace tag;
  if (t == col) return false;
  if (t == template_) {
    end_template();
    return false;
  }
  if (!current_is(colgroup)) return false;
  pop();
  mode_ = IM::InTable;
  // The colgroup's own end tag is used up; another one only implies the closing and is handled
  // again in the table.
  return t != colgroup;
}

bool TreeBuilder::table_body_start_tag(TagToken& t) {
  using namespace tag;
  if (t.tag == tr) {
    clear_stack_to({tbody, tfoot, thead, template_, html});
    insert_html_element(t);
    mode_ = IM::InRow;
    return false;
  }
  if (t.tag == td || t.tag == th) {
    clear_stack_to({tbody, tfoot, thead, template_, html});
    // A cell without a row gets one, and the next pass inserts the cell into it.
    insert_element_named("tr");
    mode_ = IM::InRow;
    return true;
  }
  if (one_of(t.tag, {caption, col, colgroup, tbody, tfoot, thead})) {
    // Inside a template there may be no section to close, and the pop below would then take the
    // template itself.
    if (!in_scope(tbody, Scope::Table) && !in_scope(thead, Scope::Table) && !in_scope(tfoot, Scope::Table))
      return false;
    clear_stack_to({tbody, tfoot, thead, template_, html});
    // clear_stack_to left the section as the current node, so one pop closes it.
    pop();
    mode_ = IM::InTable;
    return true;
  }
  return in_table_start_tag(t);
}

bool TreeBuilder::table_body_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  if (one_of(t, {tbody, tfoot, thead})) {
    if (!in_scope(t, Scope::Table)) return false;
    clear_stack_to({tbody, tfoot, thead, template_, html});
    pop();
    mode_ = IM::InTable;
    return false;
  }
  if (t == table) {
    if (!in_scope(tbody, Scope::Table) && !in_scope(thead, Scope::Table) && !in_scope(tfoot, Scope::Table))
      return false;
    clear_stack_to({tbody, tfoot, thead, template_, html});
    pop();
    mode_ = IM::InTable;
    // The section is closed; the table end tag still has to close the table in mode InTable.
    return true;
  }
  if (one_of(t, {body, caption, col, colgroup, html, td, th, tr})) return false;
  return in_table_end_tag(name, t);
}

bool TreeBuilder::row_start_tag(TagToken& t) {
  using namespace tag;
  if (t.tag == td || t.tag == th) {
    clear_stack_to({tr, template_, html});
    insert_html_element(t);
    mode_ = IM::InCell;
    // Formatting opened in the cell ends with it: closing the cell clears the list back to this
    // marker.
    push_marker();
    return false;
  }
  if (one_of(t.tag, {caption, col, colgroup, tbody, tfoot, thead, tr})) {
    if (!in_scope(tr, Scope::Table)) return false;
    clear_stack_to({tr, template_, html});
    pop();
    mode_ = IM::InTableBody;
    // The row is closed, and the tag goes on to the section's mode, which for a new tr inserts it
    // beside the old one.
    return true;
  }
  return in_table_start_tag(t);
}

bool TreeBuilder::row_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  auto close_row = [&] {
    clear_stack_to({tr, template_, html});
    pop();
    mode_ = IM::InTableBody;
  };
  if (t == tr) {
    if (in_scope(tr, Scope::Table)) close_row();
    return false;
  }
  if (t == table) {
    if (!in_scope(tr, Scope::Table)) return false;
    close_row();
    return true;
  }
  if (one_of(t, {tbody, tfoot, thead})) {
    // The section named must be open as well as the row, or a tfoot end tag in a tbody would close
    // the row for nothing.
    if (!in_scope(t, Scope::Table) || !in_scope(tr, Scope::Table)) return false;
    close_row();
    return true;
  }
  if (one_of(t, {body, caption, col, colgroup, html, td, th})) return false;
  return in_table_end_tag(name, t);
}

// Closes the open cell and goes back to its row.
bool TreeBuilder::close_cell() {
  using namespace tag;
  // The caller has made sure that a cell is open. One of td and th is enough, since only the
  // innermost cell closes; the result true hands the token on to the row.
  generate_implied_end_tags();
  pop_until_any({td, th});
  clear_formatting_to_marker();
  mode_ = IM::InRow;
  return true;
}

bool TreeBuilder::cell_start_tag(TagToken& t) {
  using namespace tag;
  if (one_of(t.tag, {caption, col, colgroup, tbody, td, tfoot, th, thead, tr})) {
    if (!in_scope(td, Scope::Table) && !in_scope(th, Scope::Table)) return false;
    return close_cell();
  }
  return in_body_start_tag(t);
}

bool TreeBuilder::cell_end_tag(std::string_view name, TagId t) {
  using namespace tag;
  if (t == td || t == th) {
    // Here the kind must agree: a th end tag does not close a td.
    if (!in_scope(t, Scope::Table)) return false;
    generate_implied_end_tags();
    pop_until(t);
    clear_formatting_to_marker();
    mode_ = IM::InRow;
    return false;
  }
  if (one_of(t, {body, caption, col, colgroup, html})) return false;
  if (one_of(t, {table, tbody, tfoot, thead, tr})) {
    if (!in_scope(t, Scope::Table)) return false;
    // An end tag of a part outside the cell closes the cell first and is then handled in the row's
    // mode.
    return close_cell();
  }
  return in_body_end_tag(name, t);
}

// ---- select and frameset ----------------------------------------------------

bool TreeBuilder::in_select_start_tag(TagToken& t) {
  using namespace tag;
  switch (t.tag) {
    case html: return in_body_start_tag(t);
    case option:
      if (current_is(option)) pop();
      insert_html_element(t);
      return false;
    case optgroup:
    case hr:
      if (current_is(option)) pop();
      // Tested after the option was popped, so an option inside an optgroup closes both before the
      // new group or rule goes in.
      if (current_is(optgroup)) pop();
      if (t.tag == hr)
        insert_and_pop(t);
      else
        insert_html_element(t);
      return false;
    case select:
      // A select start tag inside a select acts as its end tag: it closes the open one and no new
      // one is made.
      if (!in_scope(select, Scope::Select)) return false;
      pop_until(select);
      reset_insertion_mode();
      return false;
    case input:
    case keygen:
    case textarea:
      if (!in_scope(select, Scope::Select)) return false;
      pop_until(select);
      reset_insertion_mode();
      // These controls cannot stand in a select, so it is closed and the tag is handled again in
      // the mode around it.
      return true;
    case script:
    case template_: return in_head_start_tag(t);
    default: return false;
  }
}

bool TreeBuilder::in_select_end_tag(std::string_view, TagId t) {
  using namespace tag;
  switch (t) {
    case optgroup:
      // An option directly in the group closes along with it; with anything else between, the end
      // tag leaves the group open.
      if (current_is(option) && open_.size() >= 2 && open_[open_.size() - 2].ns == Namespace::Html &&
          open_[open_.size() - 2].tag == optgroup)
        pop();
      if (current_is(optgroup)) pop();
      return false;
    case option:
      if (current_is(option)) pop();
      return false;
    case select:
      if (!in_scope(select, Scope::Select)) return false;
      pop_until(select);
      reset_insertion_mode();
      return false;
    case template_: end_template(); return false;
    default: return false;
  }
}

bool TreeBuilder::frameset_start_tag(TagToken& t) {
  using namespace tag;
  if (t.tag == html) return in_body_start_tag(t);
  if (t.tag == noframes) return in_head_start_tag(t);
  // Once the outermost frameset has closed, no further frames are taken; only html and noframes
  // tags still have an effect.
  if (mode_ == IM::AfterFrameset) return false;
  if (t.tag == frameset) insert_html_element(t);
  if (t.tag == frame) insert_and_pop(t);
  return false;
}

}  // namespace html
