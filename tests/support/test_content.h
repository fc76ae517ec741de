/*
 * TempDir owns a uniquely named directory for its lifetime, and TestContent fills it with JSON
 * files and hands its path out through Settings, so the TestContent must outlive whatever reads
 * those files.
 */
#pragma once

// A throwaway content folder for tests: write a few scene and template files, make a World on it.

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace moto::test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("moto-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports failure through ec instead of throwing filesystem_error,
    // which would terminate the program if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would hold the same path, and whichever object died first would delete the other's
  // folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestContent {
 public:
  TestContent() {
    std::filesystem::create_directories(dir_.path() / "scenes");
    std::filesystem::create_directories(dir_.path() / "templates");
  }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The temporary stream closes at the end of the statement, so the text is flushed before Write
  // returns; writing the same name again replaces the old content.
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(dir_.path() / relative) << text;
  }
  void Scene(const std::string& name, const std::string& json) const { Write("scenes/" + name + ".json", json); }
  void Template(const std::string& name, const std::string& json) const { Write("templates/" + name + ".json", json); }
  WorldSettings Settings(std::uint64_t seed = 1) const {
    WorldSettings s;
    s.contentDir = dir_.path();
    s.seed = seed;
    return s;
  }

 private:
  TempDir dir_;
};

}  // namespace moto::test
