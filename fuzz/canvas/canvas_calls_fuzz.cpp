// Fuzzes a sequence of drawing calls on a small canvas: each call is one byte
// choosing the operation followed by the numbers it reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "canvas/canvas.h"
#include "canvas/pixels.h"
#include "canvas/stroke.h"
#include "canvas/text.h"

namespace {

// Turns the fuzzer's bytes into a canvas of at most 48 by 48 pixels and up to 64 calls on it.
// Reader hands out the bytes, and each operation takes as many as its arguments need, so the
// meaning of a byte depends on all those before it. Past the end it yields zeros, which lets a
// call cut short by the input still run. Changing how much an operation reads, or its number,
// gives saved inputs another meaning.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Mostly small coordinates, sometimes the awkward values.
  double number() {
    // The first byte picks the kind of value, and five of its sixteen residues are special ones
    // that read nothing more. Exhausted input gives k = 0, so missing numbers become NaN.
    uint8_t k = byte();
    switch (k % 16) {
      case 0: return NAN;
      case 1: return INFINITY;
      case 2: return -1e300;
      case 3: return 1e9;
      case 4: return -0.0;
      // A signed whole part plus a fraction in 256ths, eight times larger when k is a multiple of
      // 4. With k = 8 and both bytes 16 this is (16 + 0.0625) * 8 = 128.5; the range is -1024 to
      // just under 1024.
      default: return (double(int8_t(byte())) + byte() / 256.0) * (k % 4 ? 1 : 8);
    }
  }
  int32_t integer() {
    uint8_t k = byte();
    // Also what exhausted input yields, since its bytes are 0. Apart from the two extremes the
    // result lies between -128 and 127.
    if (k == 0) return INT32_MIN;
    if (k == 1) return INT32_MAX;
    return int32_t(int8_t(byte()));
  }
};

image::Image picture(Reader& r) {
  image::Image img;
  // Sides of 1 to 5 pixels, never 0, so a picture takes few bytes from the input.
  img.width = 1 + r.byte() % 5, img.height = 1 + r.byte() % 5;
  img.pixels.resize(size_t(img.width) * img.height);
  for (uint32_t& px : img.pixels) {
    uint32_t a = r.byte();
    // Colours are scaled by alpha to keep the pixel premultiplied, with no channel above alpha. An
    // alpha of 128 and a byte of 100 give 128 * 100 / 255 = 50; blue is set to alpha itself, the
    // highest value allowed.
    px = a << 24 | (a * r.byte() / 255) << 16 | (a * r.byte() / 255) << 8 | a;
  }
  return img;
}

}  // namespace

// The fallback faces are read once, before the runs, so that the first run
// to need one is not charged for reading every installed font.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)canvas::font_cache().fallback_faces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  canvas::Canvas cv(1 + r.byte() % 48, 1 + r.byte() % 48);
  const canvas::Matrix& m = cv.state().matrix;
  // The length is tested only between calls, so a last operation may begin with one byte left and
  // take zeros for the rest.
  for (int steps = 0; r.n && steps < 64; ++steps) {
    // Bytes 250 and up choose the drawings of many edges and long texts,
    // the rest the other calls as they always did.
    const uint8_t op = r.byte();
    // 250, 252 and 254 give case 26 and the odd ones case 27. Below that the remainder counts: 249
    // % 26 = 15 sets the line cap and join.
    switch (op >= 250 ? 26 + (op - 250) % 2 : op % 26) {
      case 0: cv.fill_rect(r.number(), r.number(), r.number(), r.number()); break;
      case 1: cv.stroke_rect(r.number(), r.number(), r.number(), r.number()); break;
      case 2: cv.clear_rect(r.number(), r.number(), r.number(), r.number()); break;
      case 3: cv.path().move_to(r.number(), r.number(), m); break;
      case 4: cv.path().line_to(r.number(), r.number(), m); break;
      case 5: cv.path().cubic_to(r.number(), r.number(), r.number(), r.number(), r.number(), r.number(), m); break;
      case 6: (void)cv.path().arc(r.number(), r.number(), r.number(), r.number(), r.number(), r.byte() & 1, m); break;
      case 7: cv.path().close(); break;
      case 8: cv.fill(r.byte() & 1 ? canvas::FillRule::EvenOdd : canvas::FillRule::NonZero); break;
      case 9: cv.stroke(); break;
      case 10: cv.clip(canvas::FillRule::NonZero); break;
      case 11: cv.transform(r.number(), r.number(), r.number(), r.number(), r.number(), r.number()); break;
      // Nothing pairs the two, so restore can come without a save before it.
      case 12: r.byte() & 1 ? cv.save() : cv.restore(); break;
      case 13: cv.set_line_width(r.number()), cv.set_miter_limit(r.number()); break;
      // The absolute value removes the sign only: NaN and infinity still reach the dash list, and
      // the offset may be negative.
      case 14: cv.set_line_dash({std::fabs(r.number()), std::fabs(r.number()), std::fabs(r.number())});
               cv.set_line_dash_offset(r.number());
               break;
      case 15: {
        static constexpr const char* kCaps[] = {"butt", "round", "square"};
        static constexpr const char* kJoins[] = {"miter", "round", "bevel"};
        cv.set_line_cap(kCaps[r.byte() % 3]), cv.set_line_join(kJoins[r.byte() % 3]);
        break;
      }
      case 16: cv.set_shadow_color("rgba(0, 0, 255, 0.5)"), cv.set_shadow_blur(std::fabs(r.number()));
               cv.set_shadow_offset_x(r.number()), cv.set_shadow_offset_y(r.number());
               break;
      // Goes from number to name and lets the canvas parse the name back, so both directions are
      // exercised.
      case 17: cv.set_composite(canvas::CompositeOp{uint8_t(r.byte() % 26)}.name()); break;
      case 18: {
        auto g = base::Rc<canvas::Gradient>::make();
        g->kind = canvas::Gradient::Kind(r.byte() % 3);
        for (double& v : g->geometry) v = r.number();
        // Zero to three stops in the order read, so offsets may repeat or go backwards. A number
        // of 8 or -8 becomes 0.5, and anything from 16 up becomes 1.
        for (int i = r.byte() % 4; i > 0; --i)
          g->stops.push_back({std::clamp(std::fabs(r.number()) / 16, 0.0, 1.0), {1, float(r.byte()) / 255, 0, float(r.byte()) / 255}});
        canvas::Paint p;
        p.gradient = g;
        r.byte() & 1 ? cv.set_fill_paint(p) : cv.set_stroke_paint(p);
        break;
      }
      case 19: {
        auto img = std::make_shared<const image::Image>(picture(r));
        static constexpr const char* kRepeat[] = {"repeat", "repeat-x", "repeat-y", "no-repeat"};
        auto pat = canvas::Pattern::make(img, kRepeat[r.byte() % 4]);
        // When no pattern is made the operation ends here, and the bytes its transform would have
        // taken go to the next call.
        if (!pat) break;
        pat->set_transform(r.number(), r.number(), r.number(), r.number(), r.number(), r.number());
        canvas::Paint p;
        // The paint gets a copy of the pattern, so the transform has to be set before this line.
        p.pattern = base::Rc<canvas::Pattern>::make(*pat);
        cv.set_fill_paint(p);
        cv.set_image_smoothing(r.byte() & 1);
        break;
      }
      case 20: {
        image::Image img = picture(r);
        cv.draw_image(img, r.number(), r.number(), r.number(), r.number(), r.number(), r.number(), r.number(), r.number());
        break;
      }
      // Draws the canvas onto itself by way of a snapshot, so the source does not change while it
      // is read.
      case 21: cv.draw_image_at(cv.snapshot(), r.number(), r.number()); break;
      case 22: {
        auto got = cv.get_image_data(r.integer(), r.integer(), r.integer(), r.integer());
        // Pixels are put back only if some were returned and both sides are below 4096, which
        // bounds the cost; the target position and dirty rectangle are read from the input only
        // then.
        if (got && got->width < 4096 && got->height < 4096)
          cv.put_image_data(got->bytes, int32_t(got->width), int32_t(got->height), r.integer(), r.integer(),
                            canvas::DirtyRect{r.integer(), r.integer(), r.integer(), r.integer()});
        break;
      }
      case 23: (void)cv.is_point_in_stroke(r.number(), r.number()); break;
      case 24: cv.set_global_alpha(r.byte() / 255.0); break;
      case 25: {
        // Besides plain letters: a tab before a three-byte UTF-8 character, an empty text, spaces
        // alone, and a byte that is not valid UTF-8.
        static constexpr const char* kText[] = {"Ag", "\t\xe4\xb8\xad", "", "  ", "x\xff"};
        const char* t = kText[r.byte() % 5];
        std::optional<double> max_width;
        // Absent for half of the inputs; when present, it can also be negative, NaN or infinite.
        if (r.byte() & 1) max_width = r.number();
        r.byte() & 1 ? cv.fill_text(t, r.number(), r.number(), max_width) : cv.stroke_text(t, r.number(), r.number(), max_width);
        (void)canvas::measure_text(cv.state(), t);
        break;
      }
      case 26: {
        // Up to 8,163 edges crossing one another: a star of near-diameters.
        const int points = 3 + 32 * r.byte();
        const double cx = r.number(), cy = r.number(), radius = r.number();
        for (int i = 0; i < points; ++i) {
          // Each step moves on by half the points, rounded down. With 35 points the order is 0,
          // 17, 34, 16, 33 and so on, nearly half a turn each time; as the count is odd, every
          // point is visited once.
          const double a = 2 * M_PI * double((int64_t(i) * (points / 2)) % points) / points;
          // The star only extends the current path; a later fill, stroke or clip has to use it.
          cv.path().line_to(cx + radius * std::cos(a), cy + radius * std::sin(a), m);
        }
        break;
      }
      case 27: {
        // A long text measured: a piece repeated up to 16,320 times.
        static constexpr const char* kPieces[] = {"Ag", "\xe4\xb8\xad ", "\t", "x\xff"};
        std::string text;
        // The count is read before the piece, and one piece serves the whole text. A first byte of
        // 0 measures an empty text.
        for (int i = 64 * r.byte(), k = r.byte() % 4; i > 0; --i) text += kPieces[k];
        (void)canvas::measure_text(cv.state(), text);
        break;
      }
    }
  }
  return 0;
}
