// gl: the OpenGL 3.3 entry points of one context, loaded by name at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace webgl {

using GLenum = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLboolean = uint8_t;
using GLbitfield = uint32_t;
using GLfloat = float;
using GLdouble = double;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;
using GLchar = char;
using GLubyte = uint8_t;
using GLint64 = int64_t;
using GLuint64 = uint64_t;
using GLsync = void*;

// The entry points in table order: X(GL name without "gl", snake_case name,
// result type, parameter list).
#define WEBGL_GL_ENTRY_POINTS(X)                                                                 \
  X(ActiveTexture, active_texture, void, (GLenum))                                               \
  X(AttachShader, attach_shader, void, (GLuint, GLuint))                                         \
  X(BindBuffer, bind_buffer_raw, void, (GLenum, GLuint))                                         \
  X(BindBufferBase, bind_buffer_base, void, (GLenum, GLuint, GLuint))                            \
  X(BindBufferRange, bind_buffer_range, void, (GLenum, GLuint, GLuint, GLintptr, GLsizeiptr))    \
  X(BindFramebuffer, bind_framebuffer, void, (GLenum, GLuint))                                   \
  X(BindRenderbuffer, bind_renderbuffer, void, (GLenum, GLuint))                                 \
  X(BindSampler, bind_sampler, void, (GLuint, GLuint))                                           \
  X(BindTexture, bind_texture, void, (GLenum, GLuint))                                           \
  X(BindTransformFeedback, bind_transform_feedback, void, (GLenum, GLuint))                      \
  X(BindVertexArray, bind_vertex_array, void, (GLuint))                                          \
  X(BeginQuery, begin_query, void, (GLenum, GLuint))                                             \
  X(EndQuery, end_query, void, (GLenum))                                                         \
  X(BeginTransformFeedback, begin_transform_feedback, void, (GLenum))                            \
  X(EndTransformFeedback, end_transform_feedback, void, ())                                      \
  X(PauseTransformFeedback, pause_transform_feedback, void, ())                                  \
  X(ResumeTransformFeedback, resume_transform_feedback, void, ())                                \
  X(BlendColor, blend_color, void, (GLfloat, GLfloat, GLfloat, GLfloat))                         \
  X(BlendEquation, blend_equation, void, (GLenum))                                               \
  X(BlendEquationSeparate, blend_equation_separate, void, (GLenum, GLenum))                      \
  X(BlendFunc, blend_func, void, (GLenum, GLenum))                                               \
  X(BlendFuncSeparate, blend_func_separate, void, (GLenum, GLenum, GLenum, GLenum))              \
  X(BlitFramebuffer, blit_framebuffer, void,                                                     \
    (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))                \
  X(CheckFramebufferStatus, check_framebuffer_status, GLenum, (GLenum))                          \
  X(Clear, clear, void, (GLbitfield))                                                            \
  X(ClearColor, clear_color, void, (GLfloat, GLfloat, GLfloat, GLfloat))                         \
  X(ClearStencil, clear_stencil, void, (GLint))                                                  \
  X(ClearBufferfi, clear_bufferfi, void, (GLenum, GLint, GLfloat, GLint))                        \
  X(ColorMask, color_mask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                   \
  X(CompileShader, compile_shader, void, (GLuint))                                               \
  X(CopyBufferSubData, copy_buffer_sub_data, void,                                               \
    (GLenum, GLenum, GLintptr, GLintptr, GLsizeiptr))                                            \
  X(CopyTexSubImage2D, copy_tex_sub_image_2d, void,                                              \
    (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                               \
  X(CopyTexSubImage3D, copy_tex_sub_image_3d, void,                                              \
    (GLenum, GLint, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                        \
  X(CreateProgram, create_program, GLuint, ())                                                   \
  X(CreateShader, create_shader, GLuint, (GLenum))                                               \
  X(CullFace, cull_face, void, (GLenum))                                                         \
  X(DeleteProgram, delete_program, void, (GLuint))                                               \
  X(DeleteShader, delete_shader, void, (GLuint))                                                 \
  X(DepthFunc, depth_func, void, (GLenum))                                                       \
  X(DepthMask, depth_mask, void, (GLboolean))                                                    \
  X(DetachShader, detach_shader, void, (GLuint, GLuint))                                         \
  X(Disable, disable, void, (GLenum))                                                            \
  X(DisableVertexAttribArray, disable_vertex_attrib_array, void, (GLuint))                       \
  X(DrawArrays, draw_arrays, void, (GLenum, GLint, GLsizei))                                     \
  X(DrawArraysInstanced, draw_arrays_instanced, void, (GLenum, GLint, GLsizei, GLsizei))         \
  X(Enable, enable, void, (GLenum))                                                              \
  X(EnableVertexAttribArray, enable_vertex_attrib_array, void, (GLuint))                         \
  X(Finish, finish, void, ())                                                                    \
  X(Flush, flush, void, ())                                                                      \
  X(FramebufferRenderbuffer, framebuffer_renderbuffer, void, (GLenum, GLenum, GLenum, GLuint))   \
  X(FramebufferTexture2D, framebuffer_texture_2d, void, (GLenum, GLenum, GLenum, GLuint, GLint)) \
  X(FramebufferTextureLayer, framebuffer_texture_layer, void,                                    \
    (GLenum, GLenum, GLuint, GLint, GLint))                                                      \
  X(FrontFace, front_face, void, (GLenum))                                                       \
  X(GenerateMipmap, generate_mipmap, void, (GLenum))                                             \
  X(GetError, get_error, GLenum, ())                                                             \
  X(Hint, hint, void, (GLenum, GLenum))                                                          \
  X(IsEnabled, is_enabled, GLboolean, (GLenum))                                                  \
  X(LineWidth, line_width, void, (GLfloat))                                                      \
  X(LinkProgram, link_program, void, (GLuint))                                                   \
  X(PixelStorei, pixel_storei_raw, void, (GLenum, GLint))                                        \
  X(PolygonOffset, polygon_offset, void, (GLfloat, GLfloat))                                     \
  X(ReadBuffer, read_buffer, void, (GLenum))                                                     \
  X(RenderbufferStorage, renderbuffer_storage, void, (GLenum, GLenum, GLsizei, GLsizei))         \
  X(RenderbufferStorageMultisample, renderbuffer_storage_multisample, void,                      \
    (GLenum, GLsizei, GLenum, GLsizei, GLsizei))                                                 \
  X(SampleCoverage, sample_coverage, void, (GLfloat, GLboolean))                                 \
  X(SamplerParameteri, sampler_parameteri, void, (GLuint, GLenum, GLint))                        \
  X(SamplerParameterf, sampler_parameterf, void, (GLuint, GLenum, GLfloat))                      \
  X(Scissor, scissor, void, (GLint, GLint, GLsizei, GLsizei))                                    \
  X(StencilFunc, stencil_func, void, (GLenum, GLint, GLuint))                                    \
  X(StencilFuncSeparate, stencil_func_separate, void, (GLenum, GLenum, GLint, GLuint))           \
  X(StencilMask, stencil_mask, void, (GLuint))                                                   \
  X(StencilMaskSeparate, stencil_mask_separate, void, (GLenum, GLuint))                          \
  X(StencilOp, stencil_op, void, (GLenum, GLenum, GLenum))                                       \
  X(StencilOpSeparate, stencil_op_separate, void, (GLenum, GLenum, GLenum, GLenum))              \
  X(TexParameteri, tex_parameteri, void, (GLenum, GLenum, GLint))                                \
  X(TexParameterf, tex_parameterf, void, (GLenum, GLenum, GLfloat))                              \
  X(TexStorage2D, tex_storage_2d, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))             \
  X(TexStorage3D, tex_storage_3d, void, (GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei))    \
  X(Uniform1f, uniform1f, void, (GLint, GLfloat))                                                \
  X(Uniform2f, uniform2f, void, (GLint, GLfloat, GLfloat))                                       \
  X(Uniform3f, uniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                              \
  X(Uniform4f, uniform4f, void, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                     \
  X(Uniform1i, uniform1i, void, (GLint, GLint))                                                  \
  X(Uniform2i, uniform2i, void, (GLint, GLint, GLint))                                           \
  X(Uniform3i, uniform3i, void, (GLint, GLint, GLint, GLint))                                    \
  X(Uniform4i, uniform4i, void, (GLint, GLint, GLint, GLint, GLint))                             \
  X(Uniform1ui, uniform1ui, void, (GLint, GLuint))                                               \
  X(Uniform2ui, uniform2ui, void, (GLint, GLuint, GLuint))                                       \
  X(Uniform3ui, uniform3ui, void, (GLint, GLuint, GLuint, GLuint))                               \
  X(Uniform4ui, uniform4ui, void, (GLint, GLuint, GLuint, GLuint, GLuint))                       \
  X(UniformBlockBinding, uniform_block_binding, void, (GLuint, GLuint, GLuint))                  \
  X(UseProgram, use_program, void, (GLuint))                                                     \
  X(ValidateProgram, validate_program, void, (GLuint))                                           \
  X(VertexAttrib4f, vertex_attrib4f, void, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))         \
  X(VertexAttribI4i, vertex_attrib_i4i, void, (GLuint, GLint, GLint, GLint, GLint))              \
  X(VertexAttribI4ui, vertex_attrib_i4ui, void, (GLuint, GLuint, GLuint, GLuint, GLuint))        \
  X(VertexAttribDivisor, vertex_attrib_divisor, void, (GLuint, GLuint))                          \
  X(Viewport, viewport, void, (GLint, GLint, GLsizei, GLsizei))                                  \
  X(PrimitiveRestartIndex, primitive_restart_index, void, (GLuint))                              \
  X(GenBuffers, gen_buffers, void, (GLsizei, GLuint*))                                           \
  X(DeleteBuffers, delete_buffers, void, (GLsizei, const GLuint*))                               \
  X(GenTextures, gen_textures, void, (GLsizei, GLuint*))                                         \
  X(DeleteTextures, delete_textures, void, (GLsizei, const GLuint*))                             \
  X(GenFramebuffers, gen_framebuffers, void, (GLsizei, GLuint*))                                 \
  X(DeleteFramebuffers, delete_framebuffers, void, (GLsizei, const GLuint*))                     \
  X(GenRenderbuffers, gen_renderbuffers, void, (GLsizei, GLuint*))                               \
  X(DeleteRenderbuffers, delete_renderbuffers, void, (GLsizei, const GLuint*))                   \
  X(GenVertexArrays, gen_vertex_arrays, void, (GLsizei, GLuint*))                                \
  X(DeleteVertexArrays, delete_vertex_arrays, void, (GLsizei, const GLuint*))                    \
  X(GenQueries, gen_queries, void, (GLsizei, GLuint*))                                           \
  X(DeleteQueries, delete_queries, void, (GLsizei, const GLuint*))                               \
  X(GenSamplers, gen_samplers, void, (GLsizei, GLuint*))                                         \
  X(DeleteSamplers, delete_samplers, void, (GLsizei, const GLuint*))                             \
  X(GenTransformFeedbacks, gen_transform_feedbacks, void, (GLsizei, GLuint*))                    \
  X(DeleteTransformFeedbacks, delete_transform_feedbacks, void, (GLsizei, const GLuint*))        \
  X(BufferData, buffer_data, void, (GLenum, GLsizeiptr, const void*, GLenum))                    \
  X(BufferSubData, buffer_sub_data, void, (GLenum, GLintptr, GLsizeiptr, const void*))           \
  X(BufferStorage, buffer_storage, void, (GLenum, GLsizeiptr, const void*, GLbitfield))          \
  X(MapBufferRange, map_buffer_range, void*, (GLenum, GLintptr, GLsizeiptr, GLbitfield))         \
  X(UnmapBuffer, unmap_buffer, GLboolean, (GLenum))                                              \
  X(TexImage2D, tex_image_2d, void,                                                              \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                \
  X(TexImage3D, tex_image_3d, void,                                                              \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))       \
  X(TexSubImage2D, tex_sub_image_2d, void,                                                       \
    (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))                \
  X(TexSubImage3D, tex_sub_image_3d, void,                                                       \
    (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(ReadPixels, read_pixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))      \
  X(ShaderSource, shader_source, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))    \
  X(GetShaderInfoLog, get_shader_info_log, void, (GLuint, GLsizei, GLsizei*, GLchar*))           \
  X(GetProgramInfoLog, get_program_info_log, void, (GLuint, GLsizei, GLsizei*, GLchar*))         \
  X(GetShaderiv, get_shaderiv, void, (GLuint, GLenum, GLint*))                                   \
  X(GetProgramiv, get_programiv, void, (GLuint, GLenum, GLint*))                                 \
  X(GetIntegerv, get_integerv, void, (GLenum, GLint*))                                           \
  X(GetFloatv, get_floatv, void, (GLenum, GLfloat*))                                             \
  X(GetBooleanv, get_booleanv, void, (GLenum, GLboolean*))                                       \
  X(GetString, get_string, const GLubyte*, (GLenum))                                             \
  X(GetStringi, get_stringi, const GLubyte*, (GLenum, GLuint))                                   \
  X(GetAttribLocation, get_attrib_location, GLint, (GLuint, const GLchar*))                      \
  X(GetUniformLocation, get_uniform_location, GLint, (GLuint, const GLchar*))                    \
  X(GetFragDataLocation, get_frag_data_location, GLint, (GLuint, const GLchar*))                 \
  X(BindAttribLocation, bind_attrib_location, void, (GLuint, GLuint, const GLchar*))             \
  X(GetActiveAttrib, get_active_attrib, void,                                                    \
    (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*))                               \
  X(GetActiveUniform, get_active_uniform, void,                                                  \
    (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*))                               \
  X(GetUniformBlockIndex, get_uniform_block_index, GLuint, (GLuint, const GLchar*))              \
  X(GetActiveUniformBlockiv, get_active_uniform_blockiv, void, (GLuint, GLuint, GLenum, GLint*)) \
  X(GetActiveUniformBlockName, get_active_uniform_block_name, void,                              \
    (GLuint, GLuint, GLsizei, GLsizei*, GLchar*))                                                \
  X(GetActiveUniformsiv, get_active_uniformsiv, void,                                            \
    (GLuint, GLsizei, const GLuint*, GLenum, GLint*))                                            \
  X(GetUniformIndices, get_uniform_indices, void,                                                \
    (GLuint, GLsizei, const GLchar* const*, GLuint*))                                            \
  X(TransformFeedbackVaryings, transform_feedback_varyings, void,                                \
    (GLuint, GLsizei, const GLchar* const*, GLenum))                                             \
  X(GetTransformFeedbackVarying, get_transform_feedback_varying, void,                           \
    (GLuint, GLuint, GLsizei, GLsizei*, GLsizei*, GLenum*, GLchar*))                             \
  X(Uniform1fv, uniform1fv, void, (GLint, GLsizei, const GLfloat*))                              \
  X(Uniform2fv, uniform2fv, void, (GLint, GLsizei, const GLfloat*))                              \
  X(Uniform3fv, uniform3fv, void, (GLint, GLsizei, const GLfloat*))                              \
  X(Uniform4fv, uniform4fv, void, (GLint, GLsizei, const GLfloat*))                              \
  X(Uniform1iv, uniform1iv, void, (GLint, GLsizei, const GLint*))                                \
  X(Uniform2iv, uniform2iv, void, (GLint, GLsizei, const GLint*))                                \
  X(Uniform3iv, uniform3iv, void, (GLint, GLsizei, const GLint*))                                \
  X(Uniform4iv, uniform4iv, void, (GLint, GLsizei, const GLint*))                                \
  X(Uniform1uiv, uniform1uiv, void, (GLint, GLsizei, const GLuint*))                             \
  X(Uniform2uiv, uniform2uiv, void, (GLint, GLsizei, const GLuint*))                             \
  X(Uniform3uiv, uniform3uiv, void, (GLint, GLsizei, const GLuint*))                             \
  X(Uniform4uiv, uniform4uiv, void, (GLint, GLsizei, const GLuint*))                             \
  X(UniformMatrix2fv, uniform_matrix2fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))      \
  X(UniformMatrix3fv, uniform_matrix3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))      \
  X(UniformMatrix4fv, uniform_matrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))      \
  X(UniformMatrix2x3fv, uniform_matrix2x3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(UniformMatrix3x2fv, uniform_matrix3x2fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(UniformMatrix2x4fv, uniform_matrix2x4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(UniformMatrix4x2fv, uniform_matrix4x2fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(UniformMatrix3x4fv, uniform_matrix3x4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(UniformMatrix4x3fv, uniform_matrix4x3fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))  \
  X(GetUniformfv, get_uniformfv, void, (GLuint, GLint, GLfloat*))                                \
  X(GetUniformiv, get_uniformiv, void, (GLuint, GLint, GLint*))                                  \
  X(GetUniformuiv, get_uniformuiv, void, (GLuint, GLint, GLuint*))                               \
  X(DrawBuffers, draw_buffers, void, (GLsizei, const GLenum*))                                   \
  X(InvalidateFramebuffer, invalidate_framebuffer, void, (GLenum, GLsizei, const GLenum*))       \
  X(ClearBufferfv, clear_bufferfv, void, (GLenum, GLint, const GLfloat*))                        \
  X(ClearBufferiv, clear_bufferiv, void, (GLenum, GLint, const GLint*))                          \
  X(ClearBufferuiv, clear_bufferuiv, void, (GLenum, GLint, const GLuint*))                       \
  X(VertexAttribPointer, vertex_attrib_pointer, void,                                            \
    (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                                    \
  X(VertexAttribIPointer, vertex_attrib_i_pointer, void, (GLuint, GLint, GLenum, GLsizei, const void*)) \
  X(DrawElements, draw_elements, void, (GLenum, GLsizei, GLenum, const void*))                   \
  X(DrawElementsInstanced, draw_elements_instanced, void,                                        \
    (GLenum, GLsizei, GLenum, const void*, GLsizei))                                             \
  X(DrawRangeElements, draw_range_elements, void,                                                \
    (GLenum, GLuint, GLuint, GLsizei, GLenum, const void*))                                      \
  X(GetTexParameteriv, get_tex_parameteriv, void, (GLenum, GLenum, GLint*))                      \
  X(GetTexParameterfv, get_tex_parameterfv, void, (GLenum, GLenum, GLfloat*))                    \
  X(GetBufferParameteri64v, get_buffer_parameteri64v, void, (GLenum, GLenum, GLint64*))          \
  X(GetFramebufferAttachmentParameteriv, get_framebuffer_attachment_parameteriv, void,           \
    (GLenum, GLenum, GLenum, GLint*))                                                            \
  X(GetRenderbufferParameteriv, get_renderbuffer_parameteriv, void, (GLenum, GLenum, GLint*))    \
  X(GetVertexAttribfv, get_vertex_attribfv, void, (GLuint, GLenum, GLfloat*))                    \
  X(GetVertexAttribIiv, get_vertex_attrib_iiv, void, (GLuint, GLenum, GLint*))                   \
  X(GetVertexAttribIuiv, get_vertex_attrib_iuiv, void, (GLuint, GLenum, GLuint*))                \
  X(GetSamplerParameteriv, get_sampler_parameteriv, void, (GLuint, GLenum, GLint*))              \
  X(GetSamplerParameterfv, get_sampler_parameterfv, void, (GLuint, GLenum, GLfloat*))            \
  X(GetQueryiv, get_queryiv, void, (GLenum, GLenum, GLint*))                                     \
  X(GetQueryObjectuiv, get_query_objectuiv, void, (GLuint, GLenum, GLuint*))                     \
  X(GetInternalformativ, get_internalformativ, void, (GLenum, GLenum, GLenum, GLsizei, GLint*))  \
  X(GetShaderPrecisionFormat, get_shader_precision_format, void, (GLenum, GLenum, GLint*, GLint*)) \
  X(FenceSync, fence_sync, GLsync, (GLenum, GLbitfield))                                         \
  X(ClientWaitSync, client_wait_sync, GLenum, (GLsync, GLbitfield, GLuint64))                    \
  X(WaitSync, wait_sync, void, (GLsync, GLbitfield, GLuint64))                                   \
  X(DeleteSync, delete_sync, void, (GLsync))                                                     \
  X(GetSynciv, get_synciv, void, (GLsync, GLenum, GLsizei, GLsizei*, GLint*))                    \
  X(ClearDepthf, clear_depthf, void, (GLfloat))                                                  \
  X(ClearDepth, clear_depth_d, void, (GLdouble))                                                 \
  X(DepthRangef, depth_rangef, void, (GLfloat, GLfloat))                                         \
  X(DepthRange, depth_range_d, void, (GLdouble, GLdouble))                                       \
  X(GetGraphicsResetStatus, get_graphics_reset_status, GLenum, ())                               \
  X(GetGraphicsResetStatusEXT, get_graphics_reset_status_ext, GLenum, ())                        \
  X(GetGraphicsResetStatusKHR, get_graphics_reset_status_khr, GLenum, ())                        \
  X(GetGraphicsResetStatusARB, get_graphics_reset_status_arb, GLenum, ())

// A forward declaration is enough here because load takes the library by reference and nothing in
// this header looks inside it. The full type is needed where load is defined, since gl.cpp calls
// its resolve method and includes webgl/sys.h for that. Code that merely calls entry points
// through GlFns therefore does not pull in that header. GlFns has no member that refers back to
// the library, so the struct itself does nothing to keep the library alive; whoever holds both
// must manage their lifetimes.
class WglLibrary;

// The six pixel-store values the backend shadows, in this order.
struct PixelStore {
  // Each row in client memory starts at a multiple of this many bytes, and GL accepts only 1, 2, 4
  // or 8. The default of 4 is also GL's initial value, so a fresh struct agrees with a fresh
  // context. For example, a row of 5 RGB pixels of 3 bytes each takes 15 bytes, which becomes a
  // stride of 16 at alignment 4 but stays 15 at alignment 1. The padding separates rows and is not
  // needed after the last one, so two such rows span 16 + 15 = 31 bytes, not 32.
  int32_t alignment = 4;
  // Distance between the starts of two rows, counted in pixels rather than bytes. Zero does not
  // mean empty rows: it tells GL to use the width of the transfer itself. A 5-pixel-wide RGBA
  // transfer at 4 bytes a pixel has a stride of 20 bytes with zero here, and 32 bytes with a row
  // length of 8, of which the last 12 in each row are passed over. The alignment rounding is
  // applied after this choice, so code that works out a stride must pick the row length first and
  // round second.
  int32_t row_length = 0;
  // Distance between the starts of two images of a 3D or array texture transfer, counted in rows.
  // As with row_length, zero means the height of the transfer. With a row stride of 32 bytes and a
  // transfer 4 rows high, one image is 128 bytes apart from the next when this is zero, and 192
  // bytes when it is 6. Two-dimensional transfers such as tex_image_2d and read_pixels ignore it,
  // so size arithmetic for those must leave it out even when it holds a value from an earlier 3D
  // upload.
  int32_t image_height = 0;
  // Pixels passed over at the start of every row, not just the first, because the offset moves the
  // starting address and the row stride then repeats from there. At 4 bytes a pixel, a skip of 2
  // moves the start by 8 bytes. It does not widen the stride, so choosing a sub-rectangle out of a
  // larger image also needs row_length set to the larger image's width. GL rejects negative values
  // with an error and keeps its old one, so a negative value must not be stored here either.
  int32_t skip_pixels = 0;
  // Whole rows passed over before the first one used. Each counts at the full stride, after
  // row_length and alignment have been applied, not at the width of the transfer. With a stride of
  // 32 bytes, a skip of 3 rows moves the start by 96 bytes, and a skip of 2 RGBA pixels on top of
  // it gives 104. A bounds check has to add this offset to the bytes that the transfer itself
  // spans, otherwise a transfer that begins late in the memory would appear to fit when it does
  // not.
  int32_t skip_rows = 0;
  // Whole images passed over in a 3D transfer, each counted at the image stride that image_height
  // determines. With 192 bytes an image, a skip of 1 adds 192, so together with 3 skipped rows of
  // 32 bytes and 2 skipped pixels of 4 bytes the data starts at 192 + 96 + 8 = 296. Like
  // image_height it has no effect on two-dimensional transfers. These products can exceed 32 bits
  // for large settings although the fields themselves are 32-bit, so offsets should be computed in
  // a wider type.
  int32_t skip_images = 0;
};

// One context's entry points (a null entry is missing) and the pack and
// unpack state kept beside the driver's, so that pixel arithmetic never asks
// the driver.
struct GlFns {
// Turns one table row into one function pointer member. The parameter list is kept in its own
// parentheses so that its commas do not split the macro argument, and it is pasted straight after
// the declarator: the BindBuffer row becomes void(*bind_buffer_raw)(GLenum, GLuint) = nullptr.
// Calls through the member are thus type-checked against the table, but the table is not checked
// against the driver, because load casts an untyped address to this type. A wrong type in a row
// would compile and then misbehave at the call.
#define WEBGL_GL_FIELD(name, snake, ret, params) ret(*snake) params = nullptr;
  // The null initializers mean that a GlFns made without load reports every entry as missing.
  // Calling a null member is undefined behaviour, so an entry outside the required list needs a
  // has_entry_point or null test before use. Adding a row here creates the field, its load step
  // and both its names together, but kGlEntryCount has to be raised by hand. A row inserted in the
  // middle also shifts the index of each later entry, so indexes should not be stored across
  // builds. Copying the struct copies the addresses, which still belong to the context they were
  // loaded for.
  WEBGL_GL_ENTRY_POINTS(WEBGL_GL_FIELD)
#undef WEBGL_GL_FIELD

  PixelStore unpack;
  // Applies when pixels travel from GL to memory, as in read_pixels, while unpack applies to
  // texture uploads. GL keeps the two sets apart, so changing one must leave the other alone. This
  // is only a copy: calling pixel_storei_raw changes the driver and not this struct, so both have
  // to be updated together. If the driver were set to a pack alignment of 1 and this still said 4,
  // a row of 5 RGB pixels would be reckoned as 16 bytes while the driver wrote 15, and each row
  // after the first would be read from the wrong place.
  PixelStore pack;
  // Name of the buffer bound as GL's pixel unpack buffer, with zero for none, which is also GL's
  // initial state. It decides how the last argument of the texture upload calls is understood.
  // With zero it is an address in client memory, and a null passed to tex_image_2d allocates the
  // image without filling it. With a buffer bound the same argument is a byte offset into that
  // buffer, so null means offset 0 and data is read from there. Code must therefore consult this
  // value before it treats the argument as a pointer.
  uint32_t unpack_buffer = 0;
  // The same for the pixel pack buffer, which redirects read_pixels. While it is non-zero the last
  // argument is a byte offset, so 64 means 64 bytes into the buffer; while it is zero the argument
  // must be a real address to write to. Calling bind_buffer_raw directly changes the driver's
  // binding and leaves this value behind, so the two must be set together. Deleting a bound buffer
  // also makes GL reset the current context's binding to zero, and this copy has to follow, or a
  // later read would be taken for a buffer read.
  uint32_t pack_buffer = 0;

  // Fills every entry through the library's resolver (with the new context
  // current) and resets the pixel-store state.
  static GlFns load(const WglLibrary& wgl);
  // The snake_case names of the null entries, in table order.
  std::vector<std::string> missing_entry_points() const;
  // False only for a name among missing_entry_points.
  bool has_entry_point(std::string_view snake_name) const;
};

// Number of entry points in the table, their GL names ("glBindBuffer") and
// snake_case names ("bind_buffer_raw"), in table order.
inline constexpr size_t kGlEntryCount = 209;
// Accepts any index: those from 0 to 208 give a name and anything from 209 up gives an empty
// string, never null, so the result can be printed without a test. The parameter is unsigned, so a
// negative value converted to it becomes huge and takes the same path. Index 2 gives glBindBuffer,
// the third row of the table. The spelling is the one load passes to the resolver, which makes it
// the right name for driver-related messages. The string is a literal with static lifetime, so
// callers must not free it.
const char* gl_entry_name(size_t index);
// Follows the same index rule as gl_entry_name, but gives the name of the GlFns member, which is
// also the spelling used by missing_entry_points, has_entry_point and required_entry_points.
// Passing a GL name to has_entry_point would match nothing and return true. The two spellings
// cannot be converted by rule, because some members carry a suffix that GL does not have:
// BindBuffer is bind_buffer_raw, PixelStorei is pixel_storei_raw and ClearDepth is clear_depth_d.
// To go from one to the other, find the index in one list and use it in the other.
const char* gl_entry_snake_name(size_t index);

// The 67 entry points a context cannot do without, by snake_case name.
const std::vector<std::string_view>& required_entry_points();

}  // namespace webgl
