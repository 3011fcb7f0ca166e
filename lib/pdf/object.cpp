#include "pdf/object.h"

#include <algorithm>
#include <cmath>

#include "pdf/document.h"

namespace pdf {

const Object* Dict::get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

Object Dict::get_resolved(const Document& doc, std::string_view key) const {
  const Object* v = get(key);
  return v ? doc.deref(*v) : Object{};
}

Object Object::make_bool(bool v) {
  Object o;
  o.type = Type::Boolean;
  o.boolean = v;
  return o;
}
Object Object::make_int(int64_t v) {
  Object o;
  o.type = Type::Integer;
  o.integer = v;
  return o;
}
Object Object::make_real(double v) {
  Object o;
  o.type = Type::Real;
  o.real = v;
  return o;
}
Object Object::make_name(std::string v) {
  Object o;
  o.type = Type::Name;
  o.text = std::make_shared<const std::string>(std::move(v));
  return o;
}
Object Object::make_string(std::string v) {
  Object o;
  o.type = Type::String;
  o.text = std::make_shared<const std::string>(std::move(v));
  return o;
}
Object Object::make_array(pdf::Array v) {
  Object o;
  o.type = Type::Array;
  o.array = std::make_shared<const pdf::Array>(std::move(v));
  return o;
}
Object Object::make_dict(pdf::Dict v) {
  Object o;
  o.type = Type::Dictionary;
  o.dict = std::make_shared<const pdf::Dict>(std::move(v));
  return o;
}
Object Object::make_stream(pdf::Stream v) {
  Object o;
  o.type = Type::Stream;
  o.stream = std::make_shared<const pdf::Stream>(std::move(v));
  return o;
}
Object Object::make_ref(Ref r) {
  Object o;
  o.type = Type::Reference;
  o.ref = r;
  return o;
}

const pdf::Dict* Object::as_dict() const {
  if (type == Type::Dictionary) return dict.get();
  if (type == Type::Stream) return &stream->dict;
  return nullptr;
}

std::vector<float> numbers(const Array& list) {
  std::vector<float> out;
  out.reserve(list.size());
  for (const Object& o : list) {
    if (o.type == Object::Type::Integer) {
      out.push_back(static_cast<float>(std::clamp<double>(double(o.integer), -1e30, 1e30)));
    } else if (o.type == Object::Type::Real && std::isfinite(o.real)) {
      out.push_back(static_cast<float>(std::clamp(o.real, -1e30, 1e30)));
    }
  }
  return out;
}

}  // namespace pdf
