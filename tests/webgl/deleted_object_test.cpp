// Deleted buffers, textures and renderbuffers: the name goes at once, the
// object lives on while a vertex array, transform feedback object or
// framebuffer that is not bound still holds it.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "webgl/enums.h"

namespace webgl {
namespace {

namespace g = webgl::gl;
constexpr uint32_t TEXTURE_2D = 0x0DE1;
constexpr uint32_t VERTEX_ATTRIB_ARRAY_BUFFER_BINDING = 0x889F;
constexpr uint32_t ELEMENT_ARRAY_BUFFER_BINDING = 0x8895;
constexpr uint32_t TRANSFORM_FEEDBACK_BUFFER_BINDING = 0x8C8F;
constexpr uint32_t ATTACHMENT_OBJECT_NAME = 0x8CD1;
constexpr uint32_t TRANSFORM_FEEDBACK = 0x8E22;

// The id an object answer names, 0 for null.
uint32_t id_of(const GlValue& v) {
  // get_if yields null when the variant holds another alternative, so a null answer comes out as
  // 0, the same value the tests use for a holder that holds nothing.
  auto* o = std::get_if<GlObject>(&v);
  return o ? o->id : 0;
}

// Leaves the new buffer bound to the target, which callers build on: a vertex_attrib_pointer right
// after takes it from ARRAY_BUFFER. The 64 bytes give the deletion something to hand back to the
// memory budget, and their value 1 differs from what later writes put there.
uint32_t filled_buffer(WebGlContext& c, uint32_t target) {
  uint32_t b = c.create_buffer();
  c.bind_buffer(target, b);
  std::vector<uint8_t> bytes(64, 1);
  c.buffer_data(target, std::span<const uint8_t>(bytes), 0, g::STATIC_DRAW);
  return b;
}

// The texture gets storage for level 0 without pixel data and stays bound to TEXTURE_2D when the
// function returns.
uint32_t texture_4x4(WebGlContext& c) {
  uint32_t t = c.create_texture();
  c.bind_texture(TEXTURE_2D, t);
  c.tex_image(TEXTURE_2D, 0, g::RGBA, 4, 4, 1, 0, g::RGBA, g::UNSIGNED_BYTE, {}, false);
  return t;
}

uint32_t renderbuffer_4x4(WebGlContext& c) {
  uint32_t r = c.create_renderbuffer();
  c.bind_renderbuffer(g::RENDERBUFFER, r);
  c.renderbuffer_storage(g::RENDERBUFFER, 0, 0x8056, 4, 4);  // RGBA4, on both versions
  return r;
}

// A framebuffer holding `object` at colour attachment 0, left bound.
uint32_t framebuffer_with(WebGlContext& c, uint32_t object, bool renderbuffer) {
  uint32_t fb = c.create_framebuffer();
  c.bind_framebuffer(g::FRAMEBUFFER, fb);
  if (renderbuffer)
    c.framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, object);
  else
    c.framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, object, 0);
  return fb;
}

// The holder may be 0, which then stands for the default vertex array and not for a missing
// holder.
struct Holding {
  uint32_t object = 0;
  uint32_t holder = 0;
};

// One row of the table. The test calls make, held and let_go in that order, and held leaves the
// holder bound, so a let_go may act on the bound holder without binding it itself.
struct Case {
  const char* what;
  uint32_t kind;  // as holds_object numbers them: 0 buffer, 3 texture, 5 renderbuffer
  bool holder_bound;  // at the deletion
  // Makes the object and its holder, which stays bound or not as the case says.
  std::function<Holding(WebGlContext&)> make;
  // Binds the holder and answers the id it reports holding.
  std::function<uint32_t(WebGlContext&, uint32_t)> held;
  // Makes the holder let go of the object.
  std::function<void(WebGlContext&, uint32_t)> let_go;
};

// A kind other than 0, 3 or 5 deletes nothing, whereas is_object below takes any other kind for a
// renderbuffer, so a new kind needs a branch in all three of these helpers.
void delete_object(WebGlContext& c, uint32_t kind, uint32_t id) {
  if (kind == 0) c.delete_buffer(id);
  if (kind == 3) c.delete_texture(id);
  if (kind == 5) c.delete_renderbuffer(id);
}

bool is_object(WebGlContext& c, uint32_t kind, uint32_t id) {
  return kind == 0 ? c.is_buffer(id) : kind == 3 ? c.is_texture(id) : c.is_renderbuffer(id);
}

void bind_object(WebGlContext& c, uint32_t kind, uint32_t id) {
  if (kind == 0) c.bind_buffer(g::ARRAY_BUFFER, id);
  if (kind == 3) c.bind_texture(TEXTURE_2D, id);
  if (kind == 5) c.bind_renderbuffer(g::RENDERBUFFER, id);
}

// The small factories return closures that capture their flags by value, because the closures run
// long after cases() has returned. Rows whose holder is bound at the deletion mostly differ from
// their unbound twins in that one flag.
std::vector<Case> cases() {
  auto attrib_in_vao = [](bool bound) {
    return [bound](WebGlContext& c) {
      uint32_t va = c.create_vertex_array();
      c.bind_vertex_array(va);
      uint32_t b = filled_buffer(c, g::ARRAY_BUFFER);
      // The attribute takes whatever buffer ARRAY_BUFFER holds at this moment, so the buffer has
      // to be bound before this call and may be unbound after it.
      c.vertex_attrib_pointer(1, 4, g::FLOAT, false, 0, 0, false);
      // ARRAY_BUFFER is not part of the vertex array. Clearing it leaves the attribute as the one
      // thing that still refers to the buffer.
      c.bind_buffer(g::ARRAY_BUFFER, 0);
      if (!bound) c.bind_vertex_array(0);
      return Holding{b, va};
    };
  };
  auto vao_attrib = [](WebGlContext& c, uint32_t va) {
    // Attribute queries answer for the bound vertex array, so the holder is bound first. Passing 0
    // asks the default vertex array.
    c.bind_vertex_array(va);
    return id_of(c.get_vertex_attrib(1, VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));
  };
  auto fb_attachment = [](WebGlContext& c, uint32_t fb) {
    c.bind_framebuffer(g::FRAMEBUFFER, fb);
    return id_of(c.get_framebuffer_attachment_parameter(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0,
                                                        ATTACHMENT_OBJECT_NAME));
  };
  auto fb_holding = [](bool renderbuffer, bool bound) {
    return [renderbuffer, bound](WebGlContext& c) {
      // The image stays bound to its own target through the deletion. The rows with a bound
      // framebuffer therefore also show that such a binding does not keep a deleted image alive.
      uint32_t o = renderbuffer ? renderbuffer_4x4(c) : texture_4x4(c);
      uint32_t fb = framebuffer_with(c, o, renderbuffer);
      if (!bound) c.bind_framebuffer(g::FRAMEBUFFER, 0);
      return Holding{o, fb};
    };
  };
  auto detach = [](bool renderbuffer) {
    return [renderbuffer](WebGlContext& c, uint32_t fb) {
      // Attachment calls change the bound framebuffer, so the holder is bound here even though
      // held has already done so. Attaching id 0 is what detaches the image.
      c.bind_framebuffer(g::FRAMEBUFFER, fb);
      if (renderbuffer)
        c.framebuffer_renderbuffer(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, g::RENDERBUFFER, 0);
      else
        c.framebuffer_texture_2d(g::FRAMEBUFFER, g::COLOR_ATTACHMENT0, TEXTURE_2D, 0, 0);
    };
  };
  // The bound rows for vertex arrays and transform feedback have an empty let_go, since the
  // deletion itself has already taken the buffer out of the holder.
  return {
      {"buffer: attribute of a vertex array not bound", 0, false, attrib_in_vao(false), vao_attrib,
       [](WebGlContext& c, uint32_t va) { c.delete_vertex_array(va); }},
      {"buffer: attribute of the bound vertex array", 0, true, attrib_in_vao(true), vao_attrib,
       [](WebGlContext&, uint32_t) {}},
      {"buffer: element array of a vertex array not bound", 0, false,
       [](WebGlContext& c) {
         uint32_t va = c.create_vertex_array();
         // The element array binding belongs to the vertex array, so the vertex array must be
         // bound before the buffer. Binding 0 afterwards puts the pair aside without unbinding the
         // buffer from it.
         c.bind_vertex_array(va);
         uint32_t b = filled_buffer(c, g::ELEMENT_ARRAY_BUFFER);
         c.bind_vertex_array(0);
         return Holding{b, va};
       },
       [](WebGlContext& c, uint32_t va) {
         // The holder stays bound after this query, and the let_go of this row depends on that: it
         // clears the element binding of whichever vertex array is bound.
         c.bind_vertex_array(va);
         return id_of(c.get_parameter(ELEMENT_ARRAY_BUFFER_BINDING));
       },
       [](WebGlContext& c, uint32_t) { c.bind_buffer(g::ELEMENT_ARRAY_BUFFER, 0); }},
      {"buffer: attribute of the default vertex array while another is bound", 0, false,
       [](WebGlContext& c) {
         uint32_t b = filled_buffer(c, g::ARRAY_BUFFER);
         c.vertex_attrib_pointer(1, 4, g::FLOAT, false, 0, 0, false);
         c.bind_buffer(g::ARRAY_BUFFER, 0);
         // A second vertex array takes the place of the default one, which thereby becomes the
         // holder that is not bound. The row's let_go respecifies attribute 1 while ARRAY_BUFFER
         // is empty, and that replaces the deleted buffer with none.
         c.bind_vertex_array(c.create_vertex_array());
         return Holding{b, 0};
       },
       vao_attrib,
       [](WebGlContext& c, uint32_t) { c.vertex_attrib_pointer(1, 4, g::FLOAT, false, 0, 0, false); }},
      {"buffer: binding of a transform feedback object not bound", 0, false,
       [](WebGlContext& c) {
         uint32_t b = filled_buffer(c, g::TRANSFORM_FEEDBACK_BUFFER);
         // The generic binding is cleared before the transform feedback object exists, so that it
         // does not count as another use of the buffer while the row is set up.
         c.bind_buffer(g::TRANSFORM_FEEDBACK_BUFFER, 0);
         uint32_t tf = c.create_transform_feedback();
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, tf);
         c.bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, b, 0, -1);
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, 0);
         return Holding{b, tf};
       },
       [](WebGlContext& c, uint32_t tf) {
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, tf);
         return id_of(c.get_indexed_parameter(TRANSFORM_FEEDBACK_BUFFER_BINDING, 0));
       },
       [](WebGlContext& c, uint32_t tf) {
         // The held query left this object bound, so the default one is put back before the
         // deletion.
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, 0);
         c.delete_transform_feedback(tf);
       }},
      {"buffer: binding of the bound transform feedback object", 0, true,
       [](WebGlContext& c) {
         // Here the generic binding is left in place as well, so the deletion has to clear both it
         // and the indexed binding of the bound object.
         uint32_t b = filled_buffer(c, g::TRANSFORM_FEEDBACK_BUFFER);
         uint32_t tf = c.create_transform_feedback();
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, tf);
         c.bind_buffer_range(g::TRANSFORM_FEEDBACK_BUFFER, 0, b, 0, -1);
         return Holding{b, tf};
       },
       [](WebGlContext& c, uint32_t tf) {
         c.bind_transform_feedback(TRANSFORM_FEEDBACK, tf);
         return id_of(c.get_indexed_parameter(TRANSFORM_FEEDBACK_BUFFER_BINDING, 0));
       },
       [](WebGlContext&, uint32_t) {}},
      {"texture: attachment of a framebuffer not bound", 3, false, fb_holding(false, false),
       fb_attachment, detach(false)},
      {"texture: attachment of the bound framebuffer", 3, true, fb_holding(false, true),
       fb_attachment, detach(false)},
      {"texture: released with its framebuffer", 3, false, fb_holding(false, false), fb_attachment,
       [](WebGlContext& c, uint32_t fb) { c.delete_framebuffer(fb); }},
      {"renderbuffer: attachment of a framebuffer not bound", 5, false, fb_holding(true, false),
       fb_attachment, detach(true)},
      {"renderbuffer: attachment of the bound framebuffer", 5, true, fb_holding(true, true),
       fb_attachment, detach(true)},
      {"renderbuffer: released with its framebuffer", 5, false, fb_holding(true, false),
       fb_attachment, [](WebGlContext& c, uint32_t fb) { c.delete_framebuffer(fb); }},
  };
}

// Each row goes through creation, deletion, a refused rebind, a second deletion and the release,
// with the memory budget compared at the stages where it may change.
TEST(WebGlDeletedObjects, LiveWhileAHolderNotBoundHoldsThem) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.what);
    // A new context for each row keeps bindings, errors and charged memory of one row out of the
    // next.
    WEBGL_CONTEXT(ctx, true, 4, 4);
    // Taken before the row makes anything, so the difference to it is what the row charged. In the
    // bound rows the holder still exists at the end, and the budget must equal this value all the
    // same.
    uint64_t base = *ctx->memory_budget;
    Holding h = k.make(*ctx);
    ASSERT_EQ(ctx->get_error(), g::NO_ERROR);
    ASSERT_TRUE(is_object(*ctx, k.kind, h.object));
    uint64_t charged = *ctx->memory_budget;
    EXPECT_GT(charged, base);
    delete_object(*ctx, k.kind, h.object);
    EXPECT_FALSE(is_object(*ctx, k.kind, h.object)) << "the name goes at once";
    // A holder that was not bound keeps the object, so false in holder_bound means true here. A
    // bound holder has let go during the deletion.
    EXPECT_EQ(ctx->holds_object(k.kind, h.object), !k.holder_bound);
    bind_object(*ctx, k.kind, h.object);
    EXPECT_EQ(ctx->get_error(), g::INVALID_OPERATION) << "a deleted object cannot be bound again";
    // This also binds the holder, which changes the situation for the second deletion below.
    EXPECT_EQ(k.held(*ctx, h.holder), k.holder_bound ? 0u : h.object);
    // A second deletion changes nothing, even with the holder now bound.
    delete_object(*ctx, k.kind, h.object);
    EXPECT_EQ(k.held(*ctx, h.holder), k.holder_bound ? 0u : h.object);
    // A held object stays charged in full: the budget falls back to base at the deletion for a
    // bound holder, and at let_go for the others.
    EXPECT_EQ(*ctx->memory_budget, k.holder_bound ? base : charged);
    k.let_go(*ctx, h.holder);
    EXPECT_FALSE(ctx->holds_object(k.kind, h.object)) << "released with the last holder";
    EXPECT_EQ(*ctx->memory_budget, base) << "its memory is given back";
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  }
}

// Taking a deleted buffer out of the indexed bindings leaves the generic
// binding of the target as it was, on the driver too.
TEST(WebGlDeletedObjects, IndexedUnbindingKeepsTheGenericBinding) {
  for (uint32_t target : {g::UNIFORM_BUFFER, g::TRANSFORM_FEEDBACK_BUFFER}) {
    SCOPED_TRACE(target);
    WEBGL_CONTEXT(ctx, true, 4, 4);
    uint32_t indexed = filled_buffer(*ctx, target);
    ctx->bind_buffer_range(target, 0, indexed, 0, -1);
    // Making the second buffer rebinds the generic point of the target, so index 0 and the generic
    // binding now name different buffers. Deleting the first one may touch index 0 alone.
    uint32_t generic = filled_buffer(*ctx, target);
    ctx->delete_buffer(indexed);
    EXPECT_EQ(ctx->bound_buffer(target), generic);
    // These values differ from the 1s that filled_buffer wrote, so reading them back shows that
    // the write reached a buffer through the generic binding and not just that a read succeeded.
    uint8_t bytes[4] = {9, 8, 7, 6};
    ctx->buffer_sub_data(target, 0, bytes);
    auto read = ctx->get_buffer_sub_data(target, 0, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<uint8_t>({9, 8, 7, 6}));
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
  }
}

// An image deleted while a framebuffer not bound holds it is still drawn
// into and read from once that framebuffer is bound again.
TEST(WebGlDeletedObjects, HeldAttachmentsStayDrawableAndReadable) {
  for (bool renderbuffer : {false, true}) {
    SCOPED_TRACE(renderbuffer ? "renderbuffer" : "texture");
    WEBGL_CONTEXT(ctx, false, 4, 4);
    uint32_t o = renderbuffer ? renderbuffer_4x4(*ctx) : texture_4x4(*ctx);
    uint32_t fb = framebuffer_with(*ctx, o, renderbuffer);
    // The framebuffer has to be unbound before the deletion. If it were still bound, the image
    // would be detached and the framebuffer could not be complete afterwards.
    ctx->bind_framebuffer(g::FRAMEBUFFER, 0);
    renderbuffer ? ctx->delete_renderbuffer(o) : ctx->delete_texture(o);
    ctx->bind_framebuffer(g::FRAMEBUFFER, fb);
    EXPECT_EQ(ctx->check_framebuffer_status(g::FRAMEBUFFER), g::FRAMEBUFFER_COMPLETE);
    // Channels of 0 and 1 survive even the four bits per channel of the renderbuffer exactly, so
    // both kinds of image must read back as 0, 255, 0, 255.
    ctx->clear_color(0, 1, 0, 1);
    ctx->clear(g::COLOR_BUFFER_BIT);
    // 4 x 4 pixels of 4 bytes make 64. The zeros can't pass for green if the read writes nothing.
    std::vector<uint8_t> out(64, 0);
    ctx->read_pixels(0, 0, 4, 4, g::RGBA, g::UNSIGNED_BYTE, out, TypedArrayKind::Uint8);
    EXPECT_EQ(ctx->get_error(), g::NO_ERROR);
    for (size_t i = 0; i < out.size(); i += 4)
      ASSERT_EQ((std::vector<uint8_t>{out[i], out[i + 1], out[i + 2], out[i + 3]}),
                (std::vector<uint8_t>{0, 255, 0, 255}))
          << "pixel " << i / 4;
  }
}

}  // namespace
}  // namespace webgl
