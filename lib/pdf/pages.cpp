#include "pdf/pages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "pdf/document.h"

namespace pdf {
namespace {

struct Inherited {
  std::optional<Object> resources;
  std::optional<std::array<float, 4>> media, crop;
  std::optional<int64_t> rotate;
};

std::optional<std::array<float, 4>> valid_box(const Document& doc, const Object& o) {
  Object v = doc.deref(o);
  const Array* a = v.as_array();
  if (!a) return std::nullopt;
  Array items;
  for (const Object& e : *a) items.push_back(doc.deref(e));
  std::vector<float> n = numbers(items);
  if (n.size() < 4) return std::nullopt;
  std::array<float, 4> b{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
  if (b[2] - b[0] < 1 || b[3] - b[1] < 1) return std::nullopt;
  return b;
}

void take_values(const Document& doc, const Dict& d, Inherited& v) {
  if (const Object* r = d.get("Resources")) v.resources = doc.deref(*r);
  if (const Object* m = d.get("MediaBox"); m)
    if (auto b = valid_box(doc, *m)) v.media = b;
  if (const Object* c = d.get("CropBox"); c)
    if (auto b = valid_box(doc, *c)) v.crop = b;
  if (const Object* r = d.get("Rotate")) {
    Object rv = doc.deref(*r);
    if (rv.type == Object::Type::Integer) v.rotate = rv.integer;
    else if (rv.type == Object::Type::Real && std::isfinite(rv.real) && std::fabs(rv.real) < 1e15)
      v.rotate = int64_t(std::trunc(rv.real));
  }
}

// The dictionary of a Dictionary or a Stream object, sharing the object's
// storage; none for other objects.
std::shared_ptr<const Dict> shared_dict(const Object& o) {
  if (o.type == Object::Type::Dictionary) return o.dict;
  if (o.type == Object::Type::Stream && o.stream) return std::shared_ptr<const Dict>(o.stream, &o.stream->dict);
  return nullptr;
}

const std::shared_ptr<const Dict>& no_dict() {
  static const std::shared_ptr<const Dict> empty = std::make_shared<const Dict>();
  return empty;
}

// `page` is the page's object, a Dictionary or a Stream.
PageInfo make_page(const Object& page, const Inherited& v, std::optional<uint32_t> object) {
  PageInfo p;
  p.dict = shared_dict(page);
  if (v.resources) p.resources = shared_dict(*v.resources);
  if (!p.resources) p.resources = no_dict();
  p.object = object;
  std::array<float, 4> box = v.media.value_or(std::array<float, 4>{0, 0, 612, 792});
  if (v.crop) {
    std::array<float, 4> c{std::max(box[0], (*v.crop)[0]), std::max(box[1], (*v.crop)[1]),
                           std::min(box[2], (*v.crop)[2]), std::min(box[3], (*v.crop)[3])};
    if (c[2] - c[0] >= 1 && c[3] - c[1] >= 1) box = c;
  }
  std::copy(box.begin(), box.end(), p.box);
  int64_t r = v.rotate.value_or(0) % 360;
  if (r < 0) r += 360;
  p.rotation = int32_t(r / 90 * 90);
  return p;
}

}  // namespace

std::vector<PageInfo> collect_pages(const Document& doc) {
  std::vector<PageInfo> pages;
  Object root = doc.trailer.get_resolved(doc, "Root");
  const Dict* catalog = root.as_dict();
  if (catalog && catalog->get("Pages")) {
    struct Node {
      Object obj;
      Inherited values;
      int depth;
    };
    std::vector<Node> stack{{*catalog->get("Pages"), {}, 0}};
    std::unordered_set<uint32_t> seen;
    while (!stack.empty()) {
      Node node = std::move(stack.back());
      stack.pop_back();
      if (node.depth > max_page_tree_depth || pages.size() > max_pages) break;
      std::optional<uint32_t> number;
      if (node.obj.type == Object::Type::Reference) {
        if (!seen.insert(node.obj.ref.num).second) continue;
        number = node.obj.ref.num;
      }
      Object resolved = doc.deref(node.obj);
      const Dict* d = resolved.as_dict();
      if (!d) continue;
      Inherited values = node.values;
      take_values(doc, *d, values);
      Object type = d->get_resolved(doc, "Type");
      Object kids = d->get_resolved(doc, "Kids");
      const Array* k = kids.as_array();
      bool is_page;
      if (type.is_name("Pages")) {
        if (!k) continue;
        is_page = false;
      } else if (type.is_name("Page")) {
        is_page = true;
      } else {
        is_page = !k;
      }
      if (is_page) {
        pages.push_back(make_page(resolved, values, number));
        continue;
      }
      for (auto it = k->rbegin(); it != k->rend(); ++it) stack.push_back({*it, values, node.depth + 1});
    }
  }
  if (!pages.empty()) return pages;
  // No page tree, or one without pages: take every page object in order.
  size_t misses = 0;
  for (uint32_t num = 1; num <= 200000 && pages.size() <= max_pages; ++num) {
    Object o = doc.resolve(num, 0);
    if (o.is_null()) {
      if (++misses > 5000) break;
      continue;
    }
    misses = 0;
    const Dict* d = o.as_dict();
    if (!d || !d->get_resolved(doc, "Type").is_name("Page")) continue;
    Inherited values;
    take_values(doc, *d, values);
    pages.push_back(make_page(o, values, num));
  }
  return pages;
}

}  // namespace pdf
