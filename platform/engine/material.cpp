/*
 * Holds the fixed shader table, a material's named properties, its JSON form and the copying that
 * gives a renderer its own material. Shaders are handed out as pointers into a constant table, so
 * a material can keep one without owning it. Loading fills a new Material and hands it over at the
 * end. MeshRenderer then replaces a shared material with a private copy the first time code asks
 * to change it.
 */
#include "platform/engine/material.h"

#include <array>

namespace moto {

namespace {

// The project's shaders. A lamp switches between the lit and the plain specular shader; the
// water reads its horizon colour; skid marks blend by vertex alpha.
constexpr std::array kShaders{
    Shader("Diffuse"),
    Shader("Specular"),
    Shader("Bumped Diffuse"),
    Shader("Bumped Specular"),
    Shader("Self-Illumin/Specular"),
    Shader("Transparent/Vertex Alpha"),
    Shader("Unlit"),
    Shader("Water/Simple", "_horizonColor"),
};

const Shader& DefaultShader() { return kShaders[0]; }

}  // namespace

const Shader* Shader::Find(std::string_view name) {
  for (const Shader& s : kShaders)
    if (s.name_ == name) return &s;
  return nullptr;
}

std::span<const Shader> Shader::All() { return kShaders; }

bool Shader::HasColor(std::string_view property) const {
  return property == "_Color" || (!extraColor_.empty() && property == extraColor_);
}

Material::Material() : shader_(&DefaultShader()) {}
Material::Material(const Shader* shader) : shader_(shader ? shader : &DefaultShader()) {}

void Material::SetShader(const Shader* shader) {
  if (shader) shader_ = shader;
}

void Material::SetColor(std::string_view property, Color value) {
  // The map compares with std::less<>, so the lookup takes the view as it is; a std::string is
  // built just for a new property.
  auto it = colors_.find(property);
  if (it == colors_.end())
    colors_.emplace(std::string(property), value);
  else
    it->second = value;
}

Color Material::GetColor(std::string_view property) const {
  auto it = colors_.find(property);
  return it == colors_.end() ? Color::white() : it->second;
}

bool Material::HasColor(std::string_view property) const { return colors_.find(property) != colors_.end(); }

void Material::SetTexture(std::string_view property, std::string picture) {
  auto it = textures_.find(property);
  if (it == textures_.end())
    textures_.emplace(std::string(property), std::move(picture));
  else
    it->second = std::move(picture);
}

std::string Material::GetTexture(std::string_view property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? std::string() : it->second;
}

void FieldCodec<MaterialRef>::Load(MaterialRef& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    f.reset();
    return;
  }
  if (!j.is_object()) ctx.Fail("expected a material {\"shader\": name, \"colors\": {...}} or null");
  auto m = std::make_shared<Material>();
  if (j.contains("name")) {
    if (!j["name"].is_string()) ctx.Fail("material \"name\" must be a string");
    m->name = j["name"].get<std::string>();
  }
  // Without a "shader" key the material keeps the "Diffuse" shader its constructor chose.
  if (j.contains("shader")) {
    if (!j["shader"].is_string()) ctx.Fail("material \"shader\" must be a shader name");
    const std::string shader = j["shader"].get<std::string>();
    const Shader* s = Shader::Find(shader);
    if (!s) ctx.Fail("no shader named \"" + shader + "\"");
    m->SetShader(s);
  }
  if (j.contains("colors")) {
    if (!j["colors"].is_object()) ctx.Fail("material \"colors\" must map property names to colours");
    for (const auto& [property, value] : j["colors"].items()) {
      Color c;
      FieldCodec<Color>::Load(c, value, ctx);
      m->SetColor(property, c);
    }
  }
  if (j.contains("textures")) {
    if (!j["textures"].is_object()) ctx.Fail("material \"textures\" must map property names to pictures");
    for (const auto& [property, value] : j["textures"].items()) {
      if (!value.is_string()) ctx.Fail("texture \"" + property + "\" must be a picture name");
      m->SetTexture(property, value.get<std::string>());
    }
  }
  // Each load makes a separate object, so two entries with equal text do not share a material.
  f = std::move(m);
}

// Empty colour and texture maps are written as empty objects, which Load accepts; a null reference
// becomes JSON null and loads as null again.
nlohmann::json FieldCodec<MaterialRef>::Dump(const MaterialRef& f) {
  if (!f) return nullptr;
  nlohmann::json j{{"name", f->name}, {"shader", std::string(f->shader()->name())}};
  nlohmann::json colors = nlohmann::json::object();
  for (const auto& [property, c] : f->colors()) colors[property] = FieldCodec<Color>::Dump(c);
  j["colors"] = colors;
  nlohmann::json textures = nlohmann::json::object();
  for (const auto& [property, picture] : f->textures()) textures[property] = picture;
  j["textures"] = textures;
  return j;
}

void MeshRenderer::Fields(FieldVisitor& v) {
  v("material", sharedMaterial);
  v("moreMaterials", moreSharedMaterials);
  v("castShadows", castShadows);
  v("receiveShadows", receiveShadows);
}

Material& MeshRenderer::material() {
  // own_ remembers the copy made here. On a repeated call both pointers match and nothing is
  // copied; once another material is assigned to sharedMaterial they differ and a new copy is
  // made. The null test is needed because an expired own_ and an empty sharedMaterial would
  // compare equal, and the return would dereference null.
  if (!sharedMaterial || own_.lock() != sharedMaterial) {
    sharedMaterial = sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
    own_ = sharedMaterial;
  }
  return *sharedMaterial;
}

Material* MeshRenderer::material(std::size_t slot) {
  if (slot == 0) return &material();
  // With two further materials materialCount() is 3: slot 2 is moreSharedMaterials[1], and slot 3
  // gives null.
  if (slot >= materialCount()) return nullptr;
  MaterialRef& shared = moreSharedMaterials[slot - 1];
  // The public list may have changed size since the last call, so the remembered copies are
  // brought to the same length first. Resizing after taking the reference below could leave it
  // dangling.
  moreOwn_.resize(moreSharedMaterials.size());
  std::weak_ptr<Material>& own = moreOwn_[slot - 1];
  if (!shared || own.lock() != shared) {
    shared = shared ? std::make_shared<Material>(*shared) : std::make_shared<Material>();
    own = shared;
  }
  return shared.get();
}

}  // namespace moto
