#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/input.h"

namespace moto {
class World;
}

namespace moto::render {

class SceneRenderer;
struct GhostDraw;
class UiLayer;
class AudioOutput;
class AdOverlay;
struct Viewport;

/// Where a picture of the phone's screen shape sits in a window: as large as fits, centred, with
/// black bars beside or above and below it (pixels, from the bottom left as OpenGL counts).
Viewport Letterbox(int windowWidth, int windowHeight, int screenWidth, int screenHeight);

struct ViewerOptions {
  int width = 1280;
  int height = 720;
  std::string title = "moto";
  bool audio = true;  ///< play the phone's audio sources through the sound card
};

/// A window onto one phone: it draws the World's scene and widgets each frame and is the World's
/// input source (keyboard axes, keys, mouse axes, pointer on the widgets). Everything runs on the
/// caller's thread; the sound card is fed from it too, so no other thread touches the World.
class Viewer : public InputSource {
 public:
  explicit Viewer(const ViewerOptions& options);
  ~Viewer() override;
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  /// Takes the window's events; false once the window was closed.
  bool PumpEvents();
  /// Frame phase 4: the events of this frame as input, and the pointer on the widgets.
  void Sample(World& world, InputState& state) override;
  /// Draws the frame, writes the screenshots the phone asked for (and `extraScreenshot` when
  /// given), mixes `dt` seconds of sound, then shows the frame.
  void Render(World& world, float dt, const std::filesystem::path& extraScreenshot = {});
  /// The drawing half of Render: the scene, then the widgets, into the back buffer.
  void DrawFrame(World& world);
  /// Shows the back buffer.
  void Present();
  /// Presses and releases the widget at `objectPath` in the next input phase, as a mouse would;
  /// "ad:banner/close" and "ad:interstitial/close" press the advertisements' close controls.
  void ClickWidget(const std::string& objectPath);
  /// A scripted keyboard: clicks the input field at the path, clears what it holds and types
  /// `text` into it, as a person would, in the input phase of the next frame.
  void TypeIntoWidget(const std::string& objectPath, const std::string& text);
  /// Drags from one widget-relative offset to another over the next frames (the stick, by script).
  int width() const { return width_; }
  int height() const { return height_; }
  int drawnObjects() const;
  /// Draws the object `root` of another World (and its children) see-through over the scene, as
  /// a ghost rider; a null world stops it.
  void SetGhost(World* world, const std::string& root);
  /// Keys held now, by the names the phones use, for a window that is not a phone's input.
  std::vector<std::string> KeysHeld() const;
  /// Forgets the pointer's presses and moves since the last input phase.
  void DropPointerEvents();

 private:
  bool WritePng(const std::filesystem::path& file);
  /// Places the picture in the window for the phone's screen shape, and the widgets on it.
  void Place(World& world);
  /// A press as a finger makes it: the advertisements above the game first.
  void Press(World& world, Vector2 pixel);

  struct Window;
  std::unique_ptr<Window> window_;
  std::unique_ptr<SceneRenderer> scene_;
  std::unique_ptr<GhostDraw> ghost_;
  std::unique_ptr<UiLayer> ui_;
  std::unique_ptr<AudioOutput> audio_;
  std::unique_ptr<AdOverlay> ads_;
  int width_, height_;
  bool closed_ = false;
  struct Event;
  std::vector<Event> events_;
  struct Typing {
    std::string path;
    bool type = false;  // else a plain click
    std::string text;
  };
  std::vector<Typing> clicks_;
  float mouseDx_ = 0, mouseDy_ = 0;
};

}  // namespace moto::render
