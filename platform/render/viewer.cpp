/*
 * Opens an SDL window with OpenGL and ImGui, feeds its input to a World and draws that World back
 * into it. PumpEvents only queues events. Sample later replays them on the widgets and fills the
 * input state, and Render draws, saves screenshots, mixes sound and swaps. The window size is
 * shared state: Letterbox derives the picture's place from it for drawing and for pointer
 * positions alike, so presses land where widgets appear.
 */
#include "platform/render/viewer.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/engine/world.h"
#include "platform/render/ad_overlay.h"
#include "platform/render/audio_output.h"
#include "platform/render/render_quality.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_layer.h"

namespace moto::render {

// Null members mean not created yet, which the destructor checks before releasing them.
struct Viewer::Window {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
};

// Down, Move and Up use `pixel`, Text uses `text`, and Backspace uses neither.
struct Viewer::Event {
  enum Kind { Down, Move, Up, Text, Backspace } kind;
  Vector2 pixel;
  std::string text;
};

namespace {

/// The engine's name for a key, or empty for keys the game does not use.
std::string KeyName(SDL_Keycode key) {
  // Both Enter keys share one name, so holding both lists "return" twice.
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return "return";
  if (key == SDLK_SPACE) return "space";
  if (key == SDLK_ESCAPE) return "escape";
  // SDL's key codes for letters and digits are their ASCII values, so the cast yields the name
  // itself.
  if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>(key));
  if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>(key));
  return {};
}

}  // namespace

Viewport Letterbox(int windowWidth, int windowHeight, int screenWidth, int screenHeight) {
  // At least one pixel each way, so the divisions below stay defined for a window of zero size.
  Viewport v{0, 0, std::max(windowWidth, 1), std::max(windowHeight, 1)};
  if (screenWidth < 1 || screenHeight < 1) return v;
  const double shape = static_cast<double>(screenWidth) / screenHeight;
  // A window wider than the screen's shape gets bars at the sides: 1600x720 for a 1280x720 screen
  // gives width 1280 and x = 160. Otherwise the width is kept and the bars go above and below.
  if (static_cast<double>(v.width) / v.height > shape) {
    v.width = std::max(1, static_cast<int>(v.height * shape + 0.5));
    v.x = (windowWidth - v.width) / 2;
  } else {
    v.height = std::max(1, static_cast<int>(v.width / shape + 0.5));
    v.y = (windowHeight - v.height) / 2;
  }
  return v;
}

Viewer::Viewer(const ViewerOptions& options) : window_(std::make_unique<Window>()), width_(options.width), height_(options.height) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
  // The attributes must be set before the window is created, since SDL reads them then.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window_->window) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
  window_->gl = SDL_GL_CreateContext(window_->window);
  if (!window_->gl) throw std::runtime_error(std::string("no OpenGL 3.3 context: ") + SDL_GetError());
  SDL_GL_SetSwapInterval(1);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no layout file dropped in the working folder
  ImGui_ImplSDL2_InitForOpenGL(window_->window, window_->gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  // Built only now because OpenGL calls need the current context made above.
  scene_ = std::make_unique<SceneRenderer>();
  ui_ = std::make_unique<UiLayer>();
  ads_ = std::make_unique<AdOverlay>();
  if (options.audio) audio_ = std::make_unique<AudioOutput>();
  SDL_StartTextInput();
}

// Tears down in reverse: the scene renderer goes while the OpenGL context still exists, the ImGui
// backends before the ImGui context, and the OpenGL context before its window.
Viewer::~Viewer() {
  audio_.reset();
  ads_.reset();
  scene_.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  if (window_->gl) SDL_GL_DeleteContext(window_->gl);
  if (window_->window) SDL_DestroyWindow(window_->window);
  SDL_Quit();
}

int Viewer::drawnObjects() const { return scene_->drawnObjects(); }

bool Viewer::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          width_ = e.window.data1;
          height_ = e.window.data2;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) events_.push_back({Event::Down, {float(e.button.x), float(e.button.y)}, {}});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) events_.push_back({Event::Up, {float(e.button.x), float(e.button.y)}, {}});
        break;
      case SDL_MOUSEMOTION:
        // Summed, because several motions can arrive between two input phases: steps of 3 and 4
        // reach Sample as 7, which it scales to 0.7.
        mouseDx_ += static_cast<float>(e.motion.xrel);
        mouseDy_ += static_cast<float>(e.motion.yrel);
        events_.push_back({Event::Move, {float(e.motion.x), float(e.motion.y)}, {}});
        break;
      case SDL_TEXTINPUT:
        events_.push_back({Event::Text, {}, e.text.text});
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE) events_.push_back({Event::Backspace, {}, {}});
        break;
      default:
        break;
    }
  }
  return !closed_;
}

// The path is looked up only in Sample, so a widget that appears before then can still be clicked.
void Viewer::ClickWidget(const std::string& objectPath) { clicks_.push_back({objectPath, false, {}}); }

void Viewer::TypeIntoWidget(const std::string& objectPath, const std::string& text) {
  clicks_.push_back({objectPath, true, text});
}

// The other World is borrowed, not owned, and DrawFrame passes it on each time, so call this with
// null before that World is destroyed.
void Viewer::SetGhost(World* world, const std::string& root) {
  if (!world) {
    ghost_.reset();
    return;
  }
  if (!ghost_) ghost_ = std::make_unique<GhostDraw>();
  ghost_->world = world;
  ghost_->root = root;
}

// SDL's key array is indexed by physical position and refreshed as events are pumped; each held
// position is translated through the current keyboard layout.
std::vector<std::string> Viewer::KeysHeld() const {
  std::vector<std::string> held;
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    if (keys[sc])
      if (std::string name = KeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc))); !name.empty())
        held.push_back(name);
  return held;
}

// Queued typing and scripted clicks are discarded too, not just the mouse.
void Viewer::DropPointerEvents() {
  events_.clear();
  clicks_.clear();
  mouseDx_ = mouseDy_ = 0;
}

void Viewer::Place(World& world) {
  const Viewport v = Letterbox(width_, height_, world.screen().width(), world.screen().height());
  // Letterbox counts y from the bottom and the widgets from the top. In a 1280x801 window a
  // picture 720 high has y = 40, so its top is at 801 - 40 - 720 = 41.
  const Vector2 topLeft{static_cast<float>(v.x), static_cast<float>(height_ - v.y - v.height)};
  const Vector2 size{static_cast<float>(v.width), static_cast<float>(v.height)};
  ui_->Layout(world, topLeft, size);
  // Must follow the widgets' Layout, which computes the scale passed here.
  ads_->Layout(topLeft, size, ui_->scale());
}

void Viewer::Press(World& world, Vector2 pixel) {
  if (!ads_->PointerDown(world, pixel)) ui_->PointerDown(world, pixel);
}

void Viewer::Sample(World& world, InputState& state) {
  Place(world);
  // Read before the events are replayed, so a click that focuses a field silences the game keys
  // only from the next Sample on.
  const bool typing = ui_->typing();
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  if (!typing) {
    // Opposite keys held together cancel to 0.
    state.vertical = static_cast<float>((keys[SDL_SCANCODE_UP] || keys[SDL_SCANCODE_W]) - (keys[SDL_SCANCODE_DOWN] || keys[SDL_SCANCODE_S]));
    state.horizontal = static_cast<float>((keys[SDL_SCANCODE_RIGHT] || keys[SDL_SCANCODE_D]) - (keys[SDL_SCANCODE_LEFT] || keys[SDL_SCANCODE_A]));
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
      if (keys[sc])
        if (std::string name = KeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc))); !name.empty())
          state.keysHeld.push_back(name);
  }
  // Mouse axes as small per-frame movements, the scale an orbit camera's gains expect.
  state.mouseX = mouseDx_ * 0.1f;
  // SDL's y grows downwards; the sign makes an upward movement positive.
  state.mouseY = -mouseDy_ * 0.1f;
  mouseDx_ = mouseDy_ = 0;

  // Replayed in arrival order, so a press and release within one frame still make a click.
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::Down: Press(world, e.pixel); break;
      case Event::Move: ui_->PointerMove(world, e.pixel); break;
      case Event::Up: ui_->PointerUp(world, e.pixel); break;
      case Event::Text: ui_->TypeText(e.text); break;
      case Event::Backspace: ui_->Backspace(); break;
    }
  }
  events_.clear();
  for (const Typing& click : clicks_) {
    Vector2 at;
    const bool ad = click.path.rfind("ad:", 0) == 0;
    // The prefix is cut off for the lookup: "ad:banner/close" becomes "banner/close". The widgets'
    // PixelOf gathers them afresh, so a click sees what earlier ones changed.
    if (ad ? ads_->PixelOf(world, std::string_view(click.path).substr(3), at) : ui_->PixelOf(world, click.path, at)) {
      Press(world, at);
      ui_->PointerUp(world, at);
      if (click.type && ui_->typing()) {
        // The bound ends the loop even if the field never becomes empty.
        for (std::size_t k = 0; k < 256 && !ui_->focusedText().empty(); ++k) ui_->Backspace();
        ui_->TypeText(click.text);
      }
    } else {
      // A script that names a widget the screen does not show must hear of it.
      world.log().Announce(LogLevel::Warning, "viewer: no widget at \"" + click.path + "\" to click");
    }
  }
  clicks_.clear();
}

void Viewer::DrawFrame(World& world) {
  // Refreshed first because the letterboxing and WritePng's buffer both depend on this size.
  SDL_GL_GetDrawableSize(window_->window, &width_, &height_);
  // Black bars around a picture whose shape is not the window's.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene_->Draw(world, Letterbox(width_, height_, world.screen().width(), world.screen().height()),
               QualityOf(world.quality().level()), ghost_.get());
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // Placed again since the size or the widgets may have changed after Sample.
  Place(world);
  ui_->Draw(world, *ImGui::GetBackgroundDrawList());
  // The foreground list lies over the background one, matching Press, which offers a press to the
  // advertisements first.
  ads_->Draw(world, *ImGui::GetForegroundDrawList());
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Viewer::Present() { SDL_GL_SwapWindow(window_->window); }

void Viewer::Render(World& world, float dt, const std::filesystem::path& extraScreenshot) {
  DrawFrame(world);
  // Read back before the swap: afterwards the back buffer's contents are undefined.
  auto& requests = world.application().screenshotRequests;
  for (const std::string& file : requests)
    if (!WritePng(file)) world.log().Error("could not write the screenshot \"" + file + "\"");
  // Failed requests are dropped as well: they are logged once, not retried.
  requests.clear();
  if (!extraScreenshot.empty() && !WritePng(extraScreenshot))
    world.log().Error("could not write the screenshot \"" + extraScreenshot.string() + "\"");
  if (audio_) audio_->Mix(world, dt);
  Present();
}

// Reads the back buffer, so it must run after DrawFrame and before Present.
bool Viewer::WritePng(const std::filesystem::path& file) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width_) * height_ * 3);
  // The default alignment of 4 would pad rows: at width 1281 a row is 3843 bytes but would take
  // 3844, overrunning the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's rows run bottom to top; a picture file's top to bottom.
  const std::size_t row = static_cast<std::size_t>(width_) * 3;
  // Swaps rows from both ends inwards; with an odd height the middle row stays put.
  for (int y = 0; y < height_ / 2; ++y)
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y * row), pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     pixels.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * row));
  if (file.has_parent_path()) {
    std::error_code ec;
    // An error here is ignored because the write below then fails and returns false.
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  return stbi_write_png(file.c_str(), width_, height_, 3, pixels.data(), static_cast<int>(row)) != 0;
}

}  // namespace moto::render
