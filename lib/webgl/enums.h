// enums: the OpenGL and WebGL enumeration values the backend checks and passes on.
#pragma once

#include <cstdint>

namespace webgl::gl {

// Errors.
inline constexpr uint32_t NO_ERROR = 0;
// Draw calls report this for a mode above 6 or an index type the context does not accept.
inline constexpr uint32_t INVALID_ENUM = 0x0500;
// Reported by draws for negative counts and offsets, and by draw_range_elements when end is below
// start.
inline constexpr uint32_t INVALID_VALUE = 0x0501;
// The one error validate_draw records, whether the program, an array, a uniform block or transform
// feedback is at fault.
inline constexpr uint32_t INVALID_OPERATION = 0x0502;
inline constexpr uint32_t OUT_OF_MEMORY = 0x0505;
inline constexpr uint32_t CONTEXT_LOST = 0x0507;
inline constexpr uint32_t INVALID_FRAMEBUFFER_OPERATION = 0x0506;
// This is WebGL's own code for a lost context. It differs from the driver's CONTEXT_LOST, 0x0507,
// so the two cannot be compared directly.
inline constexpr uint32_t CONTEXT_LOST_WEBGL = 0x9242;

// Strings and limits.
inline constexpr uint32_t VENDOR = 0x1F00;
inline constexpr uint32_t RENDERER = 0x1F01;
inline constexpr uint32_t VERSION = 0x1F02;
inline constexpr uint32_t EXTENSIONS = 0x1F03;
// Core desktop profiles refuse the single EXTENSIONS string; there the names are fetched by index,
// from 0 up to this count.
inline constexpr uint32_t NUM_EXTENSIONS = 0x821D;
// This query writes two integers, width and height, so the receiving array needs room for both.
inline constexpr uint32_t MAX_VIEWPORT_DIMS = 0x0D3A;
inline constexpr uint32_t MAX_TEXTURE_SIZE = 0x0D33;
inline constexpr uint32_t MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
inline constexpr uint32_t MAX_3D_TEXTURE_SIZE = 0x8073;
inline constexpr uint32_t MAX_ARRAY_TEXTURE_LAYERS = 0x88FF;
inline constexpr uint32_t MAX_RENDERBUFFER_SIZE = 0x84E8;
inline constexpr uint32_t MAX_VERTEX_ATTRIBS = 0x8869;
inline constexpr uint32_t MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D;
inline constexpr uint32_t MAX_DRAW_BUFFERS = 0x8824;
inline constexpr uint32_t MAX_COLOR_ATTACHMENTS = 0x8CDF;
inline constexpr uint32_t MAX_UNIFORM_BUFFER_BINDINGS = 0x8A2F;
inline constexpr uint32_t MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS = 0x8C8B;
// The drawing buffer asks for no more than 4 samples: a limit of 8 still gives 4, and a limit of 2
// gives 2.
inline constexpr uint32_t MAX_SAMPLES = 0x8D57;
// A uniform buffer range has to start at a multiple of this value, which varies between drivers.
inline constexpr uint32_t UNIFORM_BUFFER_OFFSET_ALIGNMENT = 0x8A34;
inline constexpr uint32_t MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF;

// Capabilities.
inline constexpr uint32_t CULL_FACE = 0x0B44;
inline constexpr uint32_t DEPTH_TEST = 0x0B71;
inline constexpr uint32_t STENCIL_TEST = 0x0B90;
inline constexpr uint32_t DITHER = 0x0BD0;
inline constexpr uint32_t BLEND = 0x0BE2;
// Clears and blits obey this as well as draws, so the drawing buffer code switches it off around
// both.
inline constexpr uint32_t SCISSOR_TEST = 0x0C11;
inline constexpr uint32_t POLYGON_OFFSET_FILL = 0x8037;
inline constexpr uint32_t SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
inline constexpr uint32_t SAMPLE_COVERAGE = 0x80A0;
// WebGL 1 has no such capability, so clear_to_defaults asks about it in WebGL 2 contexts only.
inline constexpr uint32_t RASTERIZER_DISCARD = 0x8C89;
// A desktop GL switch; GL ES 3 filters across cube faces without one.
inline constexpr uint32_t TEXTURE_CUBE_MAP_SEAMLESS = 0x884F;
// Desktop GL ignores gl_PointSize until this is enabled, while GL ES always honours it.
inline constexpr uint32_t PROGRAM_POINT_SIZE = 0x8642;
inline constexpr uint32_t FRAMEBUFFER_SRGB = 0x8DB9;
// Makes the all-ones index of the current type end a primitive; scan_typed leaves out the same
// value when its restart flag is set.
inline constexpr uint32_t PRIMITIVE_RESTART_FIXED_INDEX = 0x8D69;

// State read back around the drawing-buffer clear.
inline constexpr uint32_t COLOR_CLEAR_VALUE = 0x0C22;
inline constexpr uint32_t COLOR_WRITEMASK = 0x0C23;
inline constexpr uint32_t DEPTH_WRITEMASK = 0x0B72;
inline constexpr uint32_t DEPTH_CLEAR_VALUE = 0x0B73;
// clear_to_defaults does not query the stencil write masks: it restores them from the context's
// own stencil_write_mask pair.
inline constexpr uint32_t STENCIL_WRITEMASK = 0x0B98;
inline constexpr uint32_t STENCIL_BACK_WRITEMASK = 0x8CA5;
inline constexpr uint32_t STENCIL_CLEAR_VALUE = 0x0B91;

// Clear bits.
inline constexpr uint32_t DEPTH_BUFFER_BIT = 0x0100;
inline constexpr uint32_t STENCIL_BUFFER_BIT = 0x0400;
inline constexpr uint32_t COLOR_BUFFER_BIT = 0x4000;

// Faces, functions and operations.
inline constexpr uint32_t FRONT = 0x0404;
inline constexpr uint32_t BACK = 0x0405;
inline constexpr uint32_t FRONT_AND_BACK = 0x0408;
// Zero is also NO_ERROR and POINTS, so its meaning depends on the parameter. As a draw or read
// buffer it switches colour off.
inline constexpr uint32_t NONE = 0;
inline constexpr uint32_t CW = 0x0900;
inline constexpr uint32_t CCW = 0x0901;
inline constexpr uint32_t NEVER = 0x0200;
inline constexpr uint32_t ALWAYS = 0x0207;
inline constexpr uint32_t GENERATE_MIPMAP_HINT = 0x8192;
inline constexpr uint32_t FRAGMENT_SHADER_DERIVATIVE_HINT = 0x8B8B;
inline constexpr uint32_t DONT_CARE = 0x1100;
inline constexpr uint32_t FASTEST = 0x1101;
inline constexpr uint32_t NICEST = 0x1102;

// Blending.
inline constexpr uint32_t SRC_ALPHA_SATURATE = 0x0308;
// WebGL refuses a blend function that pairs a constant colour factor with a constant alpha one as
// source and destination.
inline constexpr uint32_t CONSTANT_COLOR = 0x8001;
inline constexpr uint32_t ONE_MINUS_CONSTANT_COLOR = 0x8002;
inline constexpr uint32_t CONSTANT_ALPHA = 0x8003;
inline constexpr uint32_t ONE_MINUS_CONSTANT_ALPHA = 0x8004;
inline constexpr uint32_t FUNC_ADD = 0x8006;
// MIN and MAX are blend equations that ignore the blend factors.
inline constexpr uint32_t MIN = 0x8007;
inline constexpr uint32_t MAX = 0x8008;
inline constexpr uint32_t FUNC_SUBTRACT = 0x800A;
inline constexpr uint32_t FUNC_REVERSE_SUBTRACT = 0x800B;

// Pixel storage.
inline constexpr uint32_t UNPACK_ROW_LENGTH = 0x0CF2;
inline constexpr uint32_t UNPACK_SKIP_ROWS = 0x0CF3;
inline constexpr uint32_t UNPACK_SKIP_PIXELS = 0x0CF4;
inline constexpr uint32_t UNPACK_ALIGNMENT = 0x0CF5;
// Zero means rows as long as the area being read, which is what read_drawing_buffer_into sets
// before its read.
inline constexpr uint32_t PACK_ROW_LENGTH = 0x0D02;
inline constexpr uint32_t PACK_SKIP_ROWS = 0x0D03;
inline constexpr uint32_t PACK_SKIP_PIXELS = 0x0D04;
// Row starts are rounded up to this many bytes. RGBA byte rows are multiples of 4 already, so an
// alignment of 4 adds no padding.
inline constexpr uint32_t PACK_ALIGNMENT = 0x0D05;
inline constexpr uint32_t UNPACK_SKIP_IMAGES = 0x806D;
inline constexpr uint32_t UNPACK_IMAGE_HEIGHT = 0x806E;
// The four names ending in WEBGL exist in WebGL only. A GL driver does not know them, so they must
// not be passed to glPixelStorei.
inline constexpr uint32_t UNPACK_FLIP_Y_WEBGL = 0x9240;
inline constexpr uint32_t UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
inline constexpr uint32_t UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;
inline constexpr uint32_t BROWSER_DEFAULT_WEBGL = 0x9244;

// Framebuffers and renderbuffers.
inline constexpr uint32_t FRAMEBUFFER = 0x8D40;
inline constexpr uint32_t RENDERBUFFER = 0x8D41;
inline constexpr uint32_t READ_FRAMEBUFFER = 0x8CA8;
inline constexpr uint32_t DRAW_FRAMEBUFFER = 0x8CA9;
inline constexpr uint32_t COLOR_ATTACHMENT0 = 0x8CE0;
inline constexpr uint32_t DEPTH_ATTACHMENT = 0x8D00;
inline constexpr uint32_t STENCIL_ATTACHMENT = 0x8D20;
inline constexpr uint32_t DEPTH_STENCIL_ATTACHMENT = 0x821A;
inline constexpr uint32_t FRAMEBUFFER_COMPLETE = 0x8CD5;
inline constexpr uint32_t FRAMEBUFFER_INCOMPLETE_ATTACHMENT = 0x8CD6;
inline constexpr uint32_t FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT = 0x8CD7;
inline constexpr uint32_t FRAMEBUFFER_INCOMPLETE_DIMENSIONS = 0x8CD9;
inline constexpr uint32_t FRAMEBUFFER_UNSUPPORTED = 0x8CDD;
inline constexpr uint32_t FRAMEBUFFER_INCOMPLETE_MULTISAMPLE = 0x8D56;
inline constexpr uint32_t RGBA8 = 0x8058;
inline constexpr uint32_t RGB8 = 0x8051;
// Depth and stencil share 32 bits a pixel, the four bytes drawing_buffer_charge counts for them.
inline constexpr uint32_t DEPTH24_STENCIL8 = 0x88F0;
inline constexpr uint32_t DEPTH_COMPONENT24 = 0x81A6;
inline constexpr uint32_t NEAREST = 0x2600;
inline constexpr uint32_t LINEAR = 0x2601;

// Pixel formats and types.
inline constexpr uint32_t BYTE = 0x1400;
inline constexpr uint32_t UNSIGNED_BYTE = 0x1401;
inline constexpr uint32_t SHORT = 0x1402;
inline constexpr uint32_t UNSIGNED_SHORT = 0x1403;
inline constexpr uint32_t INT = 0x1404;
// As an index type this needs WebGL 2 or OES_element_index_uint; validate_draw_elements reports
// INVALID_ENUM otherwise.
inline constexpr uint32_t UNSIGNED_INT = 0x1405;
inline constexpr uint32_t FLOAT = 0x1406;
inline constexpr uint32_t HALF_FLOAT = 0x140B;
// The WebGL 1 extension's value differs from the core HALF_FLOAT, 0x140B, although both name the
// same 16-bit format.
inline constexpr uint32_t HALF_FLOAT_OES = 0x8D61;
inline constexpr uint32_t UNSIGNED_SHORT_4_4_4_4 = 0x8033;
inline constexpr uint32_t UNSIGNED_SHORT_5_5_5_1 = 0x8034;
inline constexpr uint32_t UNSIGNED_SHORT_5_6_5 = 0x8363;
// One 32-bit word holds all four components, so element_bytes answers 4 whatever the attribute's
// size.
inline constexpr uint32_t UNSIGNED_INT_2_10_10_10_REV = 0x8368;
inline constexpr uint32_t UNSIGNED_INT_24_8 = 0x84FA;
inline constexpr uint32_t UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B;
inline constexpr uint32_t UNSIGNED_INT_5_9_9_9_REV = 0x8C3E;
// Takes eight bytes a pixel: a 32-bit float depth, then a word with 24 unused bits and 8 of
// stencil.
inline constexpr uint32_t FLOAT_32_UNSIGNED_INT_24_8_REV = 0x8DAD;
inline constexpr uint32_t INT_2_10_10_10_REV = 0x8D9F;
inline constexpr uint32_t STENCIL_INDEX = 0x1901;
inline constexpr uint32_t DEPTH_COMPONENT = 0x1902;
inline constexpr uint32_t RED = 0x1903;
inline constexpr uint32_t ALPHA = 0x1906;
inline constexpr uint32_t RGB = 0x1907;
inline constexpr uint32_t RGBA = 0x1908;
inline constexpr uint32_t LUMINANCE = 0x1909;
inline constexpr uint32_t LUMINANCE_ALPHA = 0x190A;
inline constexpr uint32_t RG = 0x8227;
inline constexpr uint32_t RG_INTEGER = 0x8228;
inline constexpr uint32_t DEPTH_STENCIL = 0x84F9;
inline constexpr uint32_t RED_INTEGER = 0x8D94;
inline constexpr uint32_t RGB_INTEGER = 0x8D98;
inline constexpr uint32_t RGBA_INTEGER = 0x8D99;
inline constexpr uint32_t SRGB_EXT = 0x8C40;
inline constexpr uint32_t SRGB_ALPHA_EXT = 0x8C42;

// Buffers.
inline constexpr uint32_t ARRAY_BUFFER = 0x8892;
// This binding belongs to the vertex array, so indexed draws look the buffer up in the bound
// vertex array's record.
inline constexpr uint32_t ELEMENT_ARRAY_BUFFER = 0x8893;
inline constexpr uint32_t PIXEL_PACK_BUFFER = 0x88EB;
inline constexpr uint32_t PIXEL_UNPACK_BUFFER = 0x88EC;
inline constexpr uint32_t UNIFORM_BUFFER = 0x8A11;
inline constexpr uint32_t TRANSFORM_FEEDBACK_BUFFER = 0x8C8E;
inline constexpr uint32_t COPY_READ_BUFFER = 0x8F36;
inline constexpr uint32_t COPY_WRITE_BUFFER = 0x8F37;
inline constexpr uint32_t STREAM_DRAW = 0x88E0;
inline constexpr uint32_t STREAM_READ = 0x88E1;
inline constexpr uint32_t STREAM_COPY = 0x88E2;
inline constexpr uint32_t STATIC_DRAW = 0x88E4;
inline constexpr uint32_t STATIC_READ = 0x88E5;
inline constexpr uint32_t STATIC_COPY = 0x88E6;
inline constexpr uint32_t DYNAMIC_DRAW = 0x88E8;
inline constexpr uint32_t DYNAMIC_READ = 0x88E9;
inline constexpr uint32_t DYNAMIC_COPY = 0x88EA;
inline constexpr uint32_t MAP_READ_BIT = 0x0001;
inline constexpr uint32_t MAP_WRITE_BIT = 0x0002;
inline constexpr uint32_t MAP_PERSISTENT_BIT = 0x0040;
// Valid only together with MAP_PERSISTENT_BIT; it makes writes visible to the other side without
// explicit flushes.
inline constexpr uint32_t MAP_COHERENT_BIT = 0x0080;
inline constexpr uint32_t SHADER_STORAGE_BUFFER = 0x90D2;

// Draw modes.
inline constexpr uint32_t POINTS = 0;
inline constexpr uint32_t LINES = 1;
inline constexpr uint32_t TRIANGLES = 4;

}  // namespace webgl::gl
