// GlCanvas: the Canvas on OpenGL 3.3 core (through libepoxy).
//
// Drawing
//   Each frame is tessellated on the CPU (TessellatingCanvas) into one vertex array, uploaded once at
//   end_frame and drawn call by call into the canvas's own render target: fills by stencil-then-cover
//   with the non-zero rule, translucent strokes and unions of translucent convex shapes by claiming each
//   pixel for the first piece that shows there (in the depth buffer, otherwise unused) so that they
//   blend once (their pieces that overlap no other are drawn first, as they are), text as quads from a
//   glyph atlas. Solid discs wholly in view are point sprites (up to 256 pixels or the driver's largest
//   point), and round-capped lone segments capsules: one primitive each, which a software renderer sets
//   up once and whose pixels it shades once. One shader draws every paint (solid, linear, radial, glyph
//   coverage) with premultiplied alpha blending; draws that cover their pixels with an opaque paint go
//   without blending, and the stencil test is off for draws that do not need it (a software renderer skips
//   that work).
//
// Render target
//   An offscreen framebuffer of the canvas size with a colour and a depth-stencil buffer, one sample per
//   pixel by default: edges are anti-aliased by the fringes of the geometry (canvas/geometry.h), which
//   costs a software renderer far less than multisampling. Multisampling can still be asked for
//   (`samples`); it is then used where the driver offers it. At end_frame it is resolved and, when
//   `present` is set, copied to the default framebuffer (the window) for the shell to swap. It keeps its
//   contents between frames; it is recreated, cleared to transparent black, when the size changes. A
//   size beyond the driver's largest render target draws nothing (the frame is skipped).
//   read_pixels resolves it and returns the last frame as RGBA8, top row first: for screenshots and
//   tests.
//   Drawn straight into the window: with `present` set and one sample per pixel, when the window is not
//   multisampled and has a depth buffer of at least 24 bits and an 8-bit stencil, the canvas draws into
//   the window's back buffer and there is no offscreen target: copying a frame into the window costs
//   Mesa's software renderer about as much as drawing it (20 ms at 1920 x 1080). Nothing is then kept
//   between frames (each frame must cover the whole view, as the game's do), and read_pixels reads the
//   back buffer, so it must come before the buffers are swapped.
//   A scaled layer (Canvas::begin_layer) is drawn into a target of its own, a texture with a depth-stencil
//   buffer at the layer's size, and then drawn over the view as one triangle sampled with linear filtering
//   and without blending; the calls after it are drawn over that at the canvas's size. On a software
//   renderer the scaling costs about 5.6 ms a frame at 1920 x 1080 (2 threads), the layer's pixels the
//   square of its scale.

// Context
//   A current OpenGL 3.3 core context is needed by create and by every call on the canvas, and must
//   outlive it. The window's default framebuffer needs no depth, stencil or multisampling for drawing
//   offscreen (a multisampled window works too, at the cost of one more copy per frame); with a depth
//   and a stencil buffer (above) the canvas draws straight into it.
//   Pass begin_frame the window's drawable size in pixels: the frame lands in the window's lower-left
//   corner at that size.
//
// GL state
//   end_frame and read_pixels change: framebuffer bindings, viewport, current program, vertex array and
//   array buffer bindings, the texture bound to unit 0 (active texture left at unit 0), blending (func
//   ONE, ONE_MINUS_SRC_ALPHA), stencil test, func, op, write mask and clear value, colour write mask,
//   program point size,
//   depth test, func (LESS), write mask (left on) and clear value, face culling, scissor test, and the
//   pixel pack and unpack alignment and row length, and the default framebuffer's read buffer (left at
//   the back buffer).
//   They leave: framebuffer 0 bound for drawing and reading, the viewport at the canvas size, no program,
//   vertex array, buffer or texture bound, blending, stencil test, depth test, culling, scissor test and
//   program point size disabled, colour writes enabled, pack and unpack alignment 4 and row lengths 0.
//
// Thread-safety: the thread that owns the GL context, only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "canvas/image.h"
#include "canvas/tessellating_canvas.h"
#include "util/result.h"

namespace canvas {

struct GlCanvasOptions {
  int samples = 1;      // multisampling wanted; clamped to what the driver offers (1 = none)
  bool present = true;  // end_frame copies the frame to the default framebuffer
};

// What a canvas holds, in bytes, on the CPU and in the driver's buffers (a software renderer keeps those in
// the process's memory too).
struct CanvasMemory {
  std::size_t glyph_atlas = 0;     // the atlas's pixels, once here and once as a texture
  std::size_t vertex_buffers = 0;  // the vertex buffers' capacity
  std::size_t geometry = 0;        // the frame's vertices and draw calls, their capacity
  std::size_t render_target = 0;   // the offscreen target (none while drawing straight into the window)
  std::size_t layer_target = 0;    // the scaled layer's target (none before a layer is drawn)
};

struct GlError {
  std::string what;
  // E.g. "OpenGL 3.3 core is not available (found 2.1)".
  std::string message() const { return what; }
};

class GlCanvas final : public TessellatingCanvas {
 public:
  // Compiles the shader and creates the buffers on the current context.
  static util::Result<std::unique_ptr<GlCanvas>, GlError> create(GlCanvasOptions options = {});
  ~GlCanvas() override;

  // Samples per pixel of the render target (1 when multisampling is not available).
  int samples() const;
  // Whether frames are drawn straight into the window (see Render target).
  bool draws_into_window() const;
  // Whether the driver fills pixels on the CPU (GL_RENDERER names llvmpipe, softpipe or swrast).
  bool software_renderer() const;

  // The last finished frame, resolved, top row first. Empty before the first end_frame.
  Image read_pixels();

  CanvasMemory memory() const;

 protected:
  void submit(const FrameGeometry& geometry, GlyphAtlas& atlas) override;

 private:
  struct Gl;
  explicit GlCanvas(std::unique_ptr<Gl> gl);
  std::unique_ptr<Gl> gl_;
};

}  // namespace canvas
