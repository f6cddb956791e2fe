#include "canvas/gl_canvas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#include "canvas/driver_pin.h"

namespace canvas {

namespace {

// Compiled with the fragment shader's definitions (below). A banded gradient's colour is worked out here,
// once per vertex, and comes flat to the pixels.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texel;
layout(location = 2) in float a_coverage;
uniform vec2 u_view;
uniform float u_depth;
out vec2 v_position;
out vec2 v_texel;
out float v_coverage;
#if BANDS
uniform vec4 u_inner;
uniform vec4 u_outer;
flat out vec4 v_band;
#endif
void main() {
  v_position = a_position;
#if POINTS
  // A disc as a point sprite: the side in u, the sprite's reach in unit radii in v (canvas/geometry.h).
  gl_PointSize = a_texel.x;
  v_texel = vec2(a_texel.y, 0.0);
#else
  v_texel = a_texel;
#endif
  v_coverage = a_coverage;
#if BANDS
  v_band = mix(u_inner, u_outer, a_texel.x);
#endif
  gl_Position = vec4(2.0 * a_position.x / u_view.x - 1.0, 1.0 - 2.0 * a_position.y / u_view.y, u_depth, 1.0);
}
)";

// One shader for every program (ProgramKey, below), its choices made by the preprocessor: where the colour
// comes from (the paint, bands, glyphs, or none in the stencil pass), how the shape's coverage is found
// (SHAPED, CAPSULES, POINTS), and whether fragments covered too little are dropped (CLAIM: paints drawn with
// it drop fragments covered less than u_min_coverage, so that only those that show claim their pixel). A
// branch on a uniform would do on a GPU, but Mesa's software renderer evaluates every branch for every
// pixel, which doubled the frame time of a crowded frame; so does work a pixel does not need, like the
// shape coverage of a plain fill. Positions are window pixels, y down, like the gradient geometry; colours
// are premultiplied.
constexpr const char* kFragmentShader = R"(
uniform vec4 u_inner;
uniform vec4 u_outer;
uniform vec4 u_points;    // linear: start, end; radial: centre
uniform vec2 u_radii;     // radial: inner, outer
uniform sampler2D u_atlas;
uniform float u_min_coverage;  // stencil and claims: fragments covered less than this count nothing
in vec2 v_position;
in vec2 v_texel;
in float v_coverage;
#if BANDS
flat in vec4 v_band;
#endif
out vec4 o_color;
// Discs and stroke segments carry the unit disc's coordinates in v_texel: the edge is where their length
// is 1, and the coverage ramps over one pixel across it. Everything else has (0, 0), fully covered.
float shape_coverage() {
#if POINTS
  float d = length((gl_PointCoord * 2.0 - 1.0) * v_texel.x);
#elif CAPSULES
  // A capsule: the segment's half length, in half widths, rides in the coverage (canvas/geometry.h).
  float d = length(vec2(v_texel.x, max(abs(v_texel.y) - v_coverage, 0.0)));
#else
  float d = length(v_texel);
#endif
  return clamp((1.0 - d) / max(fwidth(d), 1e-6) + 0.5, 0.0, 1.0);
}
void main() {
#if STENCIL_PASS
#if SHAPED
  if (v_coverage * shape_coverage() < u_min_coverage) discard;
#endif
  o_color = vec4(0.0);
  return;
#elif LINEAR
  vec2 d = u_points.zw - u_points.xy;
  float len2 = dot(d, d);
  float t = len2 > 0.0 ? clamp(dot(v_position - u_points.xy, d) / len2, 0.0, 1.0) : 0.0;
  o_color = mix(u_inner, u_outer, t);
#elif RADIAL
  float r = length(v_position - u_points.xy);
  float span = u_radii.y - u_radii.x;
  float t = span > 0.0 ? clamp((r - u_radii.x) / span, 0.0, 1.0) : step(u_radii.x, r);
  o_color = mix(u_inner, u_outer, t);
#elif GLYPHS
  o_color = u_inner * texture(u_atlas, v_texel).r;
#elif BANDS
  o_color = v_band;  // bands are whole pixels, fully covered
  return;
#else
  o_color = u_inner;
#endif
  // A ramped fan's coverage runs past 1 inside (canvas/tessellator.h).
#if CAPSULES
  float coverage = 1.0;
#else
  float coverage = clamp(v_coverage, 0.0, 1.0);
#endif
#if SHAPED
  coverage *= shape_coverage();
#endif
#if CLAIM
  if (coverage < u_min_coverage) discard;
#endif
  o_color *= coverage;
}
)";

// A scaled layer shown over the whole view: one triangle that covers it, the layer sampled with filtering.
// The layer's drawing fills `u_extent` of its texture from the top-left corner (the texture is whole pixels,
// the scaled view a little less); GL's rows run upwards, so that is the top of the texture.
constexpr const char* kLayerVertexShader = R"(#version 330 core
uniform vec2 u_extent;
out vec2 v_texel;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_texel = vec2(corner.x * u_extent.x, 1.0 - u_extent.y + corner.y * u_extent.y);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kLayerFragmentShader = R"(#version 330 core
uniform sampler2D u_layer;
in vec2 v_texel;
out vec4 o_color;
void main() { o_color = texture(u_layer, v_texel); }
)";

// Where a program's colour comes from.
enum class Colour : std::uint8_t {
  Paint,   // the call's paint (ProgramKey::paint)
  Bands,   // a banded linear gradient: the vertex shader works out each band's colour, passed on flat
  Glyphs,  // the paint's inner colour times the glyph atlas's coverage
  None,    // the stencil pass: no colour is written
};

// How a program finds a fragment's coverage beyond the vertices' own (canvas/geometry.h, Texels).
enum class Shape : std::uint8_t {
  None,
  UnitDisc,  // discs and stroke segments: from the unit disc coordinates
  Capsules,  // round-capped segments as one quad: from the distance to the segment
  Sprites,   // point sprites: from the position in the point
};

// The program a draw uses. Only the combinations drawn are built (`built`).
struct ProgramKey {
  Colour colour = Colour::Paint;
  PaintKind paint = PaintKind::Solid;  // with Colour::Paint; Solid otherwise
  Shape shape = Shape::None;
  bool claim = false;  // drops fragments covered less than u_min_coverage (see Claimed)
};

constexpr int kPaintKinds = static_cast<int>(PaintKind::Radial) + 1;        // Radial is PaintKind's last
constexpr int kColourSlots = kPaintKinds + static_cast<int>(Colour::None);  // the paints, then the others
constexpr int kShapes = static_cast<int>(Shape::Sprites) + 1;
constexpr int kPrograms = kColourSlots * kShapes * 2;

// The key's place in the table of programs.
constexpr int slot(ProgramKey k) {
  const int colour =
      k.colour == Colour::Paint ? static_cast<int>(k.paint) : kPaintKinds + static_cast<int>(k.colour) - 1;
  return (colour * kShapes + static_cast<int>(k.shape)) * 2 + (k.claim ? 1 : 0);
}

bool built(ProgramKey k) {
  if (k.colour != Colour::Paint && k.paint != PaintKind::Solid) return false;
  switch (k.shape) {
    case Shape::Sprites:
    case Shape::Capsules:
      return k.colour == Colour::Paint && k.paint == PaintKind::Solid;
    case Shape::UnitDisc:
      return k.colour == Colour::Paint || (k.colour == Colour::None && !k.claim);
    case Shape::None:
      return k.colour == Colour::Paint || !k.claim;
  }
  return false;
}

// Whether the program's paint reads more than the inner colour.
bool gradient(ProgramKey k) {
  return k.colour == Colour::Bands || (k.colour == Colour::Paint && k.paint != PaintKind::Solid);
}

// The preprocessor definitions that make the shader the key's program.
std::string definitions(ProgramKey k) {
  const auto define = [](const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
  };
  return "#version 330 core\n" + define("STENCIL_PASS", k.colour == Colour::None) +
         define("LINEAR", k.colour == Colour::Paint && k.paint == PaintKind::Linear) +
         define("RADIAL", k.colour == Colour::Paint && k.paint == PaintKind::Radial) +
         define("GLYPHS", k.colour == Colour::Glyphs) + define("BANDS", k.colour == Colour::Bands) +
         define("SHAPED", k.shape != Shape::None) + define("CLAIM", k.claim) +
         define("POINTS", k.shape == Shape::Sprites) + define("CAPSULES", k.shape == Shape::Capsules);
}

// The program that draws a call's pieces, its triangles as their Texels say.
ProgramKey paint_program(const DrawCall& call) {
  ProgramKey k;
  switch (call.texels) {
    case Texels::Glyphs:
      k.colour = Colour::Glyphs;
      break;
    case Texels::Bands:
      k.colour = Colour::Bands;
      break;
    case Texels::Shapes:
      k.paint = call.paint.kind;
      k.shape = Shape::UnitDisc;
      break;
    case Texels::Capsules:
      k.paint = call.paint.kind;
      k.shape = Shape::Capsules;
      break;
    case Texels::None:
      k.paint = call.paint.kind;
      break;
  }
  return k;
}

// The widest point sprite asked of the driver, pixels.
constexpr float kMaxPointSprite = 256.0f;
// What a window needs for the canvas to draw straight into it: a 24-bit depth buffer keeps the claims
// apart, and the stencil needs 8 bits.
constexpr int kDirectDepthBits = 24, kDirectStencilBits = 8;
// A claim's fragments count only from this coverage on: below it they would show nothing anyway.
constexpr float kClaimCoverage = 1.0f / 512.0f;
// An interior claim takes only the fragments fully covered.
constexpr float kFullCoverage = 0.999f;

enum class StencilMode { Off, CountWinding, Outside, Cover };

std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log.c_str();
}

GLuint compile(GLenum type, const char* prefix, const char* source, std::string& error) {
  GLuint shader = glCreateShader(type);
  const char* parts[2] = {prefix, source};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    error = "canvas shader failed to compile: " + shader_log(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

struct GlCanvas::Gl {
  struct Program {
    GLuint id = 0;
    GLint u_view = -1, u_inner = -1, u_outer = -1, u_points = -1, u_radii = -1, u_atlas = -1,
          u_min_coverage = -1, u_depth = -1;
    float min_coverage = -1, depth = 0;  // what the uniforms hold now
    DrawPaint paint;                     // ... and the paint, once `paint_set`
    bool paint_set = false;
  };
  Program programs[kPrograms];  // by `slot`
  // Vertex buffers used in turn, one per frame, each with its vertex array: a buffer is written again
  // only frames after its draws were issued, so the driver need not wait for them, and nothing is
  // reallocated per frame (orphaning a buffer costs a software renderer a fresh allocation every frame).
  static constexpr int kBuffers = 3;
  GLuint vaos[kBuffers] = {}, vbos[kBuffers] = {};
  std::size_t vbo_capacity[kBuffers] = {};  // bytes
  int next_buffer = 0;
  GLuint atlas = 0;
  int atlas_size = 0;

  int samples = 1;
  int max_size = 4096;  // largest render target side the driver takes, pixels
  bool present = true;
  bool window_multisampled = false;       // the default framebuffer has sample buffers
  bool direct = false;                    // frames are drawn straight into the window's back buffer
  bool software = false;                  // the driver fills pixels on the CPU
  int frame_width = 0, frame_height = 0;  // of the last finished frame
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_stencil = 0;
  GLuint resolve_fbo = 0, resolve_color = 0;
  int target_width = 0, target_height = 0;
  // The scaled layer: a texture to sample, a depth-stencil buffer for the claims and fills, and the program
  // that scales it up over the view.
  GLuint layer_fbo = 0, layer_color = 0, layer_depth = 0;
  int layer_width = 0, layer_height = 0;
  GLuint layer_program = 0, layer_vao = 0;
  GLint layer_extent = -1;
  bool drawn = false;     // a frame has been finished
  bool resolved = false;  // resolve_fbo holds the last frame

  // What is set now, to skip GL calls that change nothing.
  StencilMode stencil = StencilMode::Off;
  int current = -1;  // the slot of the program in use
  bool blending = true;
  bool depth_test = false;
  int claims = 0;  // claims drawn this frame; each takes the next depth

  // GL capabilities switched only when they change, as the state cached beside them says.
  static void set_capability(GLenum capability, bool on, bool& cached) {
    if (on == cached) return;
    if (on)
      glEnable(capability);
    else
      glDisable(capability);
    cached = on;
  }
  void set_depth_test(bool on) { set_capability(GL_DEPTH_TEST, on, depth_test); }

  // Depths of claims: the clear value is the far end (1), and each claim takes the next nearer one in
  // steps the 24-bit depth buffer keeps apart.
  static constexpr int kMaxClaims = 1 << 20;
  void clear_claims() {
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    claims = 0;
  }
  float next_claim_depth() {
    if (claims + 1 >= kMaxClaims) clear_claims();
    ++claims;
    return claims_depth();
  }
  // The depth of the claims drawn now.
  float claims_depth() const {
    return 1.0f - static_cast<float>(claims) * (2.0f / static_cast<float>(kMaxClaims));
  }

  void set_min_coverage(ProgramKey key, float coverage) {
    Program& p = programs[slot(key)];
    if (p.min_coverage == coverage) return;
    glUniform1f(p.u_min_coverage, coverage);
    p.min_coverage = coverage;
  }

  void set_depth(ProgramKey key, float depth) {
    Program& p = programs[slot(key)];
    if (p.depth == depth) return;
    glUniform1f(p.u_depth, depth);
    p.depth = depth;
  }

  // Opaque draws skip blending: the software renderer then need not read what lies under them.
  void set_blending(bool on) { set_capability(GL_BLEND, on, blending); }

  ~Gl() {
    for (auto& p : programs) glDeleteProgram(p.id);
    glDeleteVertexArrays(kBuffers, vaos);
    glDeleteBuffers(kBuffers, vbos);
    glDeleteTextures(1, &atlas);
    glDeleteProgram(layer_program);
    glDeleteVertexArrays(1, &layer_vao);
    release_targets();
    release_layer();
  }

  void release_layer() {
    glDeleteFramebuffers(1, &layer_fbo);
    glDeleteTextures(1, &layer_color);
    glDeleteRenderbuffers(1, &layer_depth);
    layer_fbo = layer_color = layer_depth = 0;
    layer_width = layer_height = 0;
  }

  // (Re)creates the layer's target at its size; false when the driver refuses it.
  bool ensure_layer(int width, int height) {
    if (width == layer_width && height == layer_height && layer_fbo) return true;
    if (width > max_size || height > max_size) return false;
    release_layer();
    glGenTextures(1, &layer_color);
    glBindTexture(GL_TEXTURE_2D, layer_color);
    // In the window's own byte order: Mesa's software renderer then draws into it about a tenth faster.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &layer_depth);
    storage(layer_depth, GL_DEPTH24_STENCIL8, width, height, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &layer_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, layer_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, layer_depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
      release_layer();
      return false;
    }
    layer_width = width;
    layer_height = height;
    return true;
  }

  // Builds the layer's program; an empty string on success.
  std::string build_layer_program() {
    std::string error;
    GLuint vs = compile(GL_VERTEX_SHADER, "", kLayerVertexShader, error);
    if (!vs) return error;
    GLuint fs = compile(GL_FRAGMENT_SHADER, "", kLayerFragmentShader, error);
    if (!fs) {
      glDeleteShader(vs);
      return error;
    }
    layer_program = glCreateProgram();
    glAttachShader(layer_program, vs);
    glAttachShader(layer_program, fs);
    glLinkProgram(layer_program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(layer_program, GL_LINK_STATUS, &linked);
    if (!linked) return "canvas layer shader failed to link";
    layer_extent = glGetUniformLocation(layer_program, "u_extent");
    glUseProgram(layer_program);
    glUniform1i(glGetUniformLocation(layer_program, "u_layer"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &layer_vao);
    return {};
  }

  void release_targets() {
    glDeleteFramebuffers(1, &msaa_fbo);
    glDeleteRenderbuffers(1, &msaa_color);
    glDeleteRenderbuffers(1, &msaa_stencil);
    glDeleteFramebuffers(1, &resolve_fbo);
    glDeleteRenderbuffers(1, &resolve_color);
    msaa_fbo = msaa_color = msaa_stencil = resolve_fbo = resolve_color = 0;
    target_width = target_height = 0;
  }

  void storage(GLuint renderbuffer, GLenum format, int width, int height, int sample_count) {
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    if (sample_count > 1)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, sample_count, format, width, height);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  }

  // (Re)creates the render targets at the canvas size; false when the driver refuses them.
  bool ensure_targets(int width, int height) {
    if (width == target_width && height == target_height && msaa_fbo) return true;
    if (width > max_size || height > max_size) return false;
    release_targets();
    glGenFramebuffers(1, &msaa_fbo);
    glGenRenderbuffers(1, &msaa_color);
    glGenRenderbuffers(1, &msaa_stencil);
    storage(msaa_color, GL_RGBA8, width, height, samples);
    storage(msaa_stencil, GL_DEPTH24_STENCIL8, width, height, samples);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaa_stencil);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    glGenFramebuffers(1, &resolve_fbo);
    glGenRenderbuffers(1, &resolve_color);
    storage(resolve_color, GL_RGBA8, width, height, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolve_color);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!complete) {
      release_targets();
      return false;
    }
    // A fresh target starts transparent with a zero stencil: stencil-then-cover relies on the zero.
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    target_width = width;
    target_height = height;
    resolved = false;
    return true;
  }

  // Copies the multisampled target into the single-sample one, once per frame.
  void resolve() {
    if (resolved) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo);
    glBlitFramebuffer(0, 0, target_width, target_height, 0, 0, target_width, target_height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    resolved = true;
  }

  void set_stencil(StencilMode mode) {
    if (mode == stencil) return;
    if (stencil == StencilMode::Off) glEnable(GL_STENCIL_TEST);
    stencil = mode;
    switch (mode) {
      case StencilMode::Off:
        // Off altogether rather than always passing: the software renderer then skips stencil work.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_STENCIL_TEST);
        return;
      case StencilMode::CountWinding:
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        break;
      case StencilMode::Outside:
        // Fringes of a stencilled fill: drawn only just outside the shape, where the count is zero.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        break;
      case StencilMode::Cover:
        // Draw where the count is not zero and reset it, so that each pixel is blended once and the
        // stencil is clean for the next call.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        break;
    }
  }

  // Uniforms live in each program, so a program keeps its paint while another one draws.
  void use_program(ProgramKey key) {
    const int index = slot(key);
    if (index == current) return;
    glUseProgram(programs[index].id);
    current = index;
  }

  void set_paint(const DrawPaint& p, ProgramKey key) {
    Program& program = programs[slot(key)];
    use_program(key);
    if (program.paint_set && std::memcmp(&p, &program.paint, sizeof p) == 0) return;
    glUniform4fv(program.u_inner, 1, p.inner);
    if (gradient(key)) {
      glUniform4fv(program.u_outer, 1, p.outer);
      glUniform4f(program.u_points, p.start_x, p.start_y, p.end_x, p.end_y);
      glUniform2f(program.u_radii, p.inner_radius, p.outer_radius);
    }
    program.paint = p;
    program.paint_set = true;
  }

  static void draw(VertexRange r) {
    if (!r.empty()) glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
  }
  static void draw_points(VertexRange r) {
    if (!r.empty()) glDrawArrays(GL_POINTS, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
  }

  // One function per strategy (canvas/geometry.h).
  void draw_call(const DrawCall& call) {
    std::visit([&](const auto& strategy) { draw_strategy(call, strategy); }, call.strategy);
  }

  void draw_strategy(const DrawCall& call, const Direct& direct) {
    set_blending(true);
    draw_as_they_are(call, direct.pieces);
  }

  void draw_strategy(const DrawCall& call, const PixelRects& rects) {
    set_blending(!rects.opaque);
    set_depth_test(false);
    set_stencil(StencilMode::Off);
    set_paint(call.paint, paint_program(call));
    draw(rects.rects);
  }

  // The pieces that overlap no other are drawn first, as they are. Then the pieces that may overlap are
  // blended once: the first fragment that shows at a pixel claims it at this call's depth, and the call's
  // later fragments there fail the depth test (before shading). The wholly covered pixels are claimed
  // before the rest, so that no fringe takes a pixel another piece covers whole.
  void draw_strategy(const DrawCall& call, const Claimed& claimed) {
    set_blending(true);
    draw_as_they_are(call, claimed.alone);
    set_depth_test(true);
    set_stencil(StencilMode::Off);
    const float depth = next_claim_depth();
    claim(call, claimed.whole, depth, kFullCoverage);
    claim(call, claimed.partial, depth, kClaimCoverage);
  }

  // Counts the winding in the stencil, draws the fringes where it is zero (just outside the shape), then
  // the cover where it is not, resetting it. Discs count only where they cover a pixel fully, so that
  // their fringes are drawn outside and the cover inside without a seam.
  void draw_strategy(const DrawCall& call, const Stencilled& stencilled) {
    set_blending(true);
    set_depth_test(false);
    const ProgramKey pieces = paint_program(call);
    ProgramKey count{Colour::None, PaintKind::Solid,
                     pieces.shape == Shape::None ? Shape::None : Shape::UnitDisc};
    use_program(count);
    if (count.shape != Shape::None) set_min_coverage(count, kFullCoverage);
    set_stencil(StencilMode::CountWinding);
    draw(stencilled.winding);
    if (!stencilled.fringe.empty()) {
      set_stencil(StencilMode::Outside);
      set_paint(call.paint, pieces);
      draw(stencilled.fringe);
    }
    set_stencil(StencilMode::Cover);
    ProgramKey cover = pieces;  // plain quads
    cover.shape = Shape::None;
    set_paint(call.paint, cover);
    draw(stencilled.cover);
  }

  // Sprites, then triangles, without claims or stencil.
  void draw_as_they_are(const DrawCall& call, const Pieces& pieces) {
    set_depth_test(false);
    set_stencil(StencilMode::Off);
    if (!pieces.sprites.empty()) {
      set_paint(call.paint, ProgramKey{Colour::Paint, PaintKind::Solid, Shape::Sprites});
      draw_points(pieces.sprites);
    }
    if (!pieces.triangles.empty()) {
      set_paint(call.paint, paint_program(call));
      draw(pieces.triangles);
    }
  }

  // Triangles, then sprites, each fragment claiming its pixel at `depth` from `min_coverage` on.
  void claim(const DrawCall& call, const Pieces& pieces, float depth, float min_coverage) {
    ProgramKey triangles = paint_program(call);
    triangles.claim = true;
    const ProgramKey sprites{Colour::Paint, PaintKind::Solid, Shape::Sprites, true};
    for (const auto& [range, key] :
         {std::pair{pieces.triangles, triangles}, std::pair{pieces.sprites, sprites}}) {
      if (range.empty()) continue;
      set_paint(call.paint, key);
      set_depth(key, depth);
      set_min_coverage(key, min_coverage);
      if (key.shape == Shape::Sprites)
        draw_points(range);
      else
        draw(range);
    }
  }

  // Builds one program; an empty string on success.
  std::string build(ProgramKey key) {
    std::string error;
    const std::string prefix = definitions(key);
    GLuint vs = compile(GL_VERTEX_SHADER, prefix.c_str(), kVertexShader, error);
    if (!vs) return error;
    GLuint fs = compile(GL_FRAGMENT_SHADER, prefix.c_str(), kFragmentShader, error);
    if (!fs) {
      glDeleteShader(vs);
      return error;
    }
    Program& p = programs[slot(key)];
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked) return "canvas shader failed to link";
    p.u_view = glGetUniformLocation(p.id, "u_view");
    p.u_inner = glGetUniformLocation(p.id, "u_inner");
    p.u_outer = glGetUniformLocation(p.id, "u_outer");
    p.u_points = glGetUniformLocation(p.id, "u_points");
    p.u_radii = glGetUniformLocation(p.id, "u_radii");
    p.u_atlas = glGetUniformLocation(p.id, "u_atlas");
    p.u_min_coverage = glGetUniformLocation(p.id, "u_min_coverage");
    p.u_depth = glGetUniformLocation(p.id, "u_depth");
    return {};
  }
};

util::Result<std::unique_ptr<GlCanvas>, GlError> GlCanvas::create(GlCanvasOptions options) {
  if (glGetString(GL_VERSION) == nullptr) return util::fail(GlError{"no current OpenGL context"});
  detail::keep_gl_driver_loaded_for_leak_checks();
  const int version = epoxy_gl_version();
  if (version < 33 || epoxy_is_desktop_gl() == 0)
    return util::fail(GlError{"OpenGL 3.3 core is not available (found " + std::to_string(version / 10) +
                              "." + std::to_string(version % 10) + ")"});

  auto gl = std::make_unique<Gl>();
  for (int colour = 0; colour <= static_cast<int>(Colour::None); ++colour)
    for (int paint = 0; paint < kPaintKinds; ++paint)
      for (int shape = 0; shape < kShapes; ++shape)
        for (const bool claim : {false, true})
          if (const ProgramKey key{static_cast<Colour>(colour), static_cast<PaintKind>(paint),
                                   static_cast<Shape>(shape), claim};
              built(key))
            if (std::string error = gl->build(key); !error.empty()) return util::fail(GlError{error});
  // Without it, layers are drawn stretched over the view at full cost (see submit).
  if (!gl->build_layer_program().empty()) {
    glDeleteProgram(gl->layer_program);
    gl->layer_program = 0;
  }

  glGenVertexArrays(Gl::kBuffers, gl->vaos);
  glGenBuffers(Gl::kBuffers, gl->vbos);
  for (int i = 0; i < Gl::kBuffers; ++i) {
    glBindVertexArray(gl->vaos[i]);
    glBindBuffer(GL_ARRAY_BUFFER, gl->vbos[i]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, coverage)));
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  GLint max_samples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  gl->samples = std::clamp(options.samples, 1, std::max(max_samples, 1));
  GLint max_renderbuffer = 0, max_viewport[2] = {};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
  gl->max_size = std::max(1, std::min({max_renderbuffer, max_viewport[0], max_viewport[1]}));
  GLfloat point_sizes[2] = {1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, point_sizes);
  const float point_size = std::min(point_sizes[1], kMaxPointSprite);
  gl->present = options.present;
  if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    const std::string name(renderer);
    gl->software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                   name.find("swrast") != std::string::npos;
  }
  if (gl->present) {
    GLint bound = 0, sample_buffers = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    // The size of a buffer the window lacks may not be asked for.
    const auto bits = [](GLenum buffer, GLenum size) {
      GLint type = GL_NONE, value = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                            &type);
      if (type != GL_NONE) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, size, &value);
      return value;
    };
    const int depth_bits = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    const int stencil_bits = bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    gl->window_multisampled = sample_buffers > 0;
    gl->direct = gl->samples == 1 && !gl->window_multisampled && depth_bits >= kDirectDepthBits &&
                 stencil_bits >= kDirectStencilBits;
  }

  auto canvas = std::unique_ptr<GlCanvas>(new GlCanvas(std::move(gl)));
  canvas->use_point_sprites(point_size);
  glGenTextures(1, &canvas->gl_->atlas);
  canvas->gl_->atlas_size = canvas->atlas().size();
  glBindTexture(GL_TEXTURE_2D, canvas->gl_->atlas);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, canvas->gl_->atlas_size, canvas->gl_->atlas_size, 0, GL_RED,
               GL_UNSIGNED_BYTE, canvas->atlas().pixels().data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  canvas->atlas().mark_uploaded();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Make sure a target of the initial size can be made, so that a driver without multisampled
  // stencil buffers fails here, once, and falls back to one sample.
  auto& g = *canvas->gl_;
  if (!g.ensure_targets(1, 1)) {
    g.samples = 1;
    if (!g.ensure_targets(1, 1)) return util::fail(GlError{"the canvas render target could not be created"});
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return util::fail(GlError{"OpenGL error " + std::to_string(e) + " while creating the canvas"});
  return canvas;
}

GlCanvas::GlCanvas(std::unique_ptr<Gl> gl) : gl_(std::move(gl)) {}
GlCanvas::~GlCanvas() = default;

int GlCanvas::samples() const {
  return gl_->samples;
}

bool GlCanvas::draws_into_window() const {
  return gl_->direct;
}

bool GlCanvas::software_renderer() const {
  return gl_->software;
}

void GlCanvas::submit(const FrameGeometry& geometry, GlyphAtlas& atlas) {
  Gl& g = *gl_;
  const int w = width(), h = height();
  if (g.direct ? w > g.max_size || h > g.max_size : !g.ensure_targets(w, h)) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, g.direct ? 0 : g.msaa_fbo);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  g.blending = true;
  glEnable(GL_PROGRAM_POINT_SIZE);
  glStencilMask(0xFF);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glDisable(GL_STENCIL_TEST);
  g.stencil = StencilMode::Off;
  for (auto& p : g.programs) {
    if (p.id == 0) continue;
    p.paint_set = false;
    glUseProgram(p.id);
    glUniform2f(p.u_view, static_cast<float>(w), static_cast<float>(h));
    if (p.u_atlas >= 0) glUniform1i(p.u_atlas, 0);
    glUniform1f(p.u_depth, 0);
    p.depth = 0;
    p.min_coverage = -1;
  }
  // Claims start afresh each frame: the depth buffer is cleared to the far end (and the stencil, zero
  // already between calls, with it: one whole clear is the cheapest).
  glDepthFunc(GL_LESS);
  g.set_depth_test(false);
  g.claims = 0;
  // The window's depth and stencil are not the canvas's between frames: they are cleared every frame that
  // uses them. A scaled layer clears its own; the calls around it decide for the view's.
  const std::optional<ScaledLayer>& layer = geometry.layer;
  const bool layered = layer && layer->end_call <= geometry.calls.size();
  bool claims_or_stencil = false;
  for (std::size_t i = 0; i < geometry.calls.size(); ++i) {
    if (layered && i >= layer->first_call && i < layer->end_call) continue;
    const DrawCall& c = geometry.calls[i];
    if (std::holds_alternative<Claimed>(c.strategy) ||
        (g.direct && std::holds_alternative<Stencilled>(c.strategy)))
      claims_or_stencil = true;
  }
  if (claims_or_stencil || (g.direct && !layered)) g.clear_claims();
  g.current = -1;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  if (atlas.dirty_first() < atlas.dirty_end()) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const int first = atlas.dirty_first(), rows = atlas.dirty_end() - atlas.dirty_first();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, g.atlas_size, rows, GL_RED, GL_UNSIGNED_BYTE,
                    atlas.pixels().data() + static_cast<std::size_t>(first) * g.atlas_size);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    atlas.mark_uploaded();
  }

  // The one upload of the frame, into the next buffer in turn; a buffer grows by doubling.
  const int buffer = g.next_buffer;
  g.next_buffer = (g.next_buffer + 1) % Gl::kBuffers;
  glBindVertexArray(g.vaos[buffer]);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbos[buffer]);
  const std::size_t bytes = geometry.vertices.size() * sizeof(Vertex);
  if (bytes > 0) {
    std::size_t& capacity = g.vbo_capacity[buffer];
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), geometry.vertices.data());
  }

  const auto draw_calls = [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t i = first; i < end; ++i) g.draw_call(geometry.calls[i]);
  };
  const auto set_view = [&](float view_w, float view_h) {
    for (auto& p : g.programs) {
      if (p.id == 0) continue;
      glUseProgram(p.id);
      glUniform2f(p.u_view, view_w, view_h);
    }
    g.current = -1;
  };
  const auto calls = static_cast<std::uint32_t>(geometry.calls.size());
  const GLuint target = g.direct ? 0 : g.msaa_fbo;
  if (layered && g.layer_program != 0 && g.ensure_layer(layer->width, layer->height)) {
    draw_calls(0, layer->first_call);
    // The layer: drawn at its own size with claims and stencil of its own, then scaled up over the view
    // in one pass, without blending (it covers the view).
    const int claims_before = g.claims;
    glBindFramebuffer(GL_FRAMEBUFFER, g.layer_fbo);
    glViewport(0, 0, layer->width, layer->height);
    set_view(static_cast<float>(layer->width), static_cast<float>(layer->height));
    g.clear_claims();
    draw_calls(layer->first_call, layer->end_call);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    set_view(static_cast<float>(w), static_cast<float>(h));
    g.set_stencil(StencilMode::Off);
    g.set_depth_test(false);
    g.set_blending(false);
    glUseProgram(g.layer_program);
    glUniform2f(g.layer_extent, static_cast<float>(w) * layer->scale / static_cast<float>(layer->width),
                static_cast<float>(h) * layer->scale / static_cast<float>(layer->height));
    glBindTexture(GL_TEXTURE_2D, g.layer_color);
    glBindVertexArray(g.layer_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(g.vaos[buffer]);
    glBindTexture(GL_TEXTURE_2D, g.atlas);
    g.current = -1;
    g.claims = claims_before;
    draw_calls(layer->end_call, calls);
  } else if (layered) {
    // No layer target: its drawing, in the layer's pixels, stretched over the whole view.
    if (!claims_or_stencil && g.direct) g.clear_claims();
    draw_calls(0, layer->first_call);
    set_view(static_cast<float>(w) * layer->scale, static_cast<float>(h) * layer->scale);
    draw_calls(layer->first_call, layer->end_call);
    set_view(static_cast<float>(w), static_cast<float>(h));
    draw_calls(layer->end_call, calls);
  } else {
    draw_calls(0, calls);
  }

  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  g.current = -1;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_PROGRAM_POINT_SIZE);
  g.drawn = true;
  g.resolved = false;
  g.frame_width = w;
  g.frame_height = h;

  if (g.present && !g.direct) {
    // A multisampled target may only be copied into a multisampled window of exactly the same sample
    // count and format, so for such a window the frame is resolved first, and the single-sample copy
    // is then spread over the window's samples (always allowed).
    if (g.samples > 1 && g.window_multisampled) g.resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolved ? g.resolve_fbo : g.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

CanvasMemory GlCanvas::memory() const {
  const Gl& g = *gl_;
  CanvasMemory m;
  m.glyph_atlas = 2 * atlas().pixels().size();
  for (std::size_t bytes : g.vbo_capacity) m.vertex_buffers += bytes;
  m.geometry =
      geometry().vertices.capacity() * sizeof(Vertex) + geometry().calls.capacity() * sizeof(DrawCall);
  // Colour and depth-stencil at 4 bytes each per sample, and the single-sample colour it resolves into.
  const std::size_t pixels =
      static_cast<std::size_t>(g.target_width) * static_cast<std::size_t>(g.target_height);
  m.render_target = pixels * 8 * static_cast<std::size_t>(g.samples) + pixels * 4;
  m.layer_target = static_cast<std::size_t>(g.layer_width) * static_cast<std::size_t>(g.layer_height) * 8;
  return m;
}

Image GlCanvas::read_pixels() {
  Gl& g = *gl_;
  Image image;
  if (!g.drawn || (!g.direct && !g.msaa_fbo)) return image;
  const int w = g.direct ? g.frame_width : g.target_width, h = g.direct ? g.frame_height : g.target_height;
  if (g.direct) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
  } else {
    g.resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolve_fbo);
  }
  image.width = w;
  image.height = h;
  image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL rows run from the bottom up; pictures from the top down.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row));
  return image;
}

}  // namespace canvas
