// moto-server: the room relay for online races, as its own process.

#include <CLI/CLI.hpp>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/net/relay_server.h"

int main(int argc, char** argv) {
  CLI::App app{"moto-server: the relay of online races (rooms, named calls, state streams)"};
  // An empty value (an unset shell variable, say) would be taken for the option left out, or, for
  // an identifier, serve every phone that names none.
  const CLI::Validator given{
      [](std::string& value) { return value.empty() ? std::string("an empty value sets nothing") : std::string(); }, "TEXT"};
  std::string bind, config;
  int port = -1;
  std::vector<std::string> appIds;
  std::string cluster, advertise;
  app.add_option("--config", config,
                 "settings file (JSON): bind, port, appIds, limits, timeouts (default: the shipped " MOTO_SERVER_SETTINGS ")")
      ->check(CLI::ExistingFile);
  app.add_option("--bind", bind, "IPv4 address to bind (default 127.0.0.1)")->check(given);
  app.add_option("--port", port, "UDP port (default 5055; 0 picks a free one)")->check(CLI::Range(0, 65535));
  app.add_option("--app-id", appIds, "an application identifier to accept (repeatable; adds to the file's)")->check(given);
  app.add_option("--cluster", cluster,
                 "share lobbies and rooms with other servers through Redis: redis://[[user]:password@]HOST:PORT[/db]")
      ->check(given);
  app.add_option("--advertise", advertise, "this server's address as phones reach it, HOST:PORT (cluster hand-overs)")
      ->check(given);
  CLI11_PARSE(app, argc, argv);

  moto::net::ServerSettings settings;
  std::string error;
  // The applications served are the deployment's, never built in: without --config they come
  // from the settings file shipped beside the game's own, which an operator may replace.
  const bool shipped = config.empty();
  if (shipped) config = MOTO_SERVER_SETTINGS;
  if (shipped && access(config.c_str(), F_OK) != 0) {
    std::fprintf(stderr, "moto-server: no settings file %s; starting with the built-in defaults\n", config.c_str());
  } else if (!moto::net::LoadServerSettings(config, settings, &error)) {
    std::fprintf(stderr, "moto-server: %s\n", error.c_str());
    return 2;
  } else {
    std::fprintf(stderr, "moto-server: settings from %s\n", config.c_str());
  }
  if (!bind.empty()) settings.bindAddress = bind;
  if (port >= 0) settings.port = std::uint16_t(port);
  settings.appIds.insert(settings.appIds.end(), appIds.begin(), appIds.end());
  if (!cluster.empty()) settings.cluster = cluster;
  if (!advertise.empty()) settings.advertiseAddress = advertise;

  moto::net::ServerLog log(settings.logToStderr);
  moto::net::RelayServer server(settings, log);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "moto-server: %s\n", error.c_str());
    return 1;
  }
  // The stop signals are read from a descriptor between service passes rather than by a handler,
  // so no flag outside the loop is needed.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int sigfd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  signalfd_siginfo info{};
  while (read(sigfd, &info, sizeof info) != sizeof info) server.Service(50);
  log.Write(std::string("stopping on ") + (info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM"));
  server.Shutdown();
  close(sigfd);
  return 0;
}
