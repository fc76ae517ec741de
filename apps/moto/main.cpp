// moto: the game's command-line runner. Each subcommand is a job that assembles its phones,
// runs them headless (or in a window) and reports what happened.

#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/moto/demo_job.h"
#include "platform/engine/content_error.h"

namespace {

constexpr const char* kVersion = MOTO_VERSION;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"moto: a police motorbike racing game, its race rules and its relay service"};
  app.set_version_flag("--version", std::string("moto ") + kVersion);
  app.require_subcommand(1);

  moto::game::PhoneOptions phone;
  std::string contentDir, prefsFile;
  app.add_option("--content", contentDir, "content folder (scenes, templates, build list)")->check(CLI::ExistingDirectory);
  app.add_option("--prefs", prefsFile, "preference file to load and save (default: kept in memory)");

  moto::apps::DemoOptions demo;
  auto* demoCmd = app.add_subcommand("demo", "headless steering stick demo: drags the stick by script and prints the ramps");
  demoCmd->add_option("--seconds", demo.seconds, "game seconds to run")->check(CLI::Range(1.0f, 600.0f));

  CLI11_PARSE(app, argc, argv);
  phone.contentDir = contentDir;
  phone.prefsFile = prefsFile;

  try {
    if (*demoCmd) return moto::apps::RunStickDemo(demo, phone, std::cout);
  } catch (const moto::ContentError& e) {
    std::cerr << "moto: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
