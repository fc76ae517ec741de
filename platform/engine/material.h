#pragma once

// Materials and shaders as state. Shaders are the project's fixed set, found by name; a material
// names its shader and holds colour and texture properties by name. The viewer maps shader names
// to its own programs; the game only switches shaders and sets properties.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto {

/// One of the project's shaders. Shaders are never created at run time: each exists once, so a
/// pointer to one identifies it.
class Shader {
 public:
  /// The project's shader of that name, or null when there is none.
  static const Shader* Find(std::string_view name);
  /// Every shader of the project, for tools that list or check them.
  static std::span<const Shader> All();

  std::string_view name() const { return name_; }
  /// Whether the shader reads this colour property; a material may still hold others.
  bool HasColor(std::string_view property) const;

  constexpr Shader(std::string_view name, std::string_view extraColor = {}) : name_(name), extraColor_(extraColor) {}

 private:
  std::string_view name_;
  std::string_view extraColor_;  // a colour property besides "_Color", empty when none
};

/// How a surface is drawn: a shader and its properties.
class Material {
 public:
  Material();
  explicit Material(const Shader* shader);

  std::string name;
  /// Never null: a material without a known shader draws with "Diffuse".
  const Shader* shader() const { return shader_; }
  /// Null is ignored, so a lookup that found nothing cannot leave a material without a shader.
  void SetShader(const Shader* shader);

  /// The main colour, "_Color".
  Color color() const { return GetColor("_Color"); }
  void SetColor(std::string_view property, Color value);
  /// White for a property never set.
  Color GetColor(std::string_view property) const;
  bool HasColor(std::string_view property) const;
  const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }

  void SetTexture(std::string_view property, std::string picture);
  /// Picture name of a texture property ("_MainTex"), empty when none.
  std::string GetTexture(std::string_view property) const;
  const std::map<std::string, std::string, std::less<>>& textures() const { return textures_; }

 private:
  const Shader* shader_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, std::string, std::less<>> textures_;
};

using MaterialRef = std::shared_ptr<Material>;

/// Scenes write a material as {"name", "shader", "colors": {property: [r, g, b, a]},
/// "textures": {property: picture}}; an unknown shader name is an error of the file.
template <>
struct FieldCodec<MaterialRef> {
  static const char* Kind() { return "material"; }
  static void Load(MaterialRef& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const MaterialRef& f);
};

/// Draws the object's mesh (its MeshFilter) with a material.
class MeshRenderer : public Component {
 public:
  MOTO_COMPONENT(MeshRenderer)
  void Fields(FieldVisitor& v) override;

  /// The material as the scene gave it; other renderers may share it.
  MaterialRef sharedMaterial;
  /// This renderer's own copy of its material, made on first use, so that changing it changes
  /// no other renderer. Without any material the copy is a new default material.
  Material& material();
  /// Material slots after the first (slot 1 on), as the scene gave them ("moreMaterials").
  std::vector<MaterialRef> moreSharedMaterials;
  /// Number of material slots: the first and the further ones.
  std::size_t materialCount() const { return 1 + moreSharedMaterials.size(); }
  /// This renderer's own copy of slot `slot` (0 is material()), made on first use like
  /// material(); null past the last slot.
  Material* material(std::size_t slot);
  bool castShadows = true;
  bool receiveShadows = true;

 private:
  // The copy material() made; a material the scene or code sets later is copied again.
  std::weak_ptr<Material> own_;
  std::vector<std::weak_ptr<Material>> moreOwn_;
};

}  // namespace moto
