/*
 * Keeps one finished solo recording per scene and rides it along with a live race. Offer weighs a
 * new recording against the run that Load still accepts and replaces the file when the new one is
 * faster. Load hands out a run only when it is complete, finished and recorded with the content
 * found here. GhostRider owns such a run and steps a phone until it has caught up with the race.
 */
#include "replay/ghost.h"

#include <system_error>

#include "game/phone.h"

namespace moto::replay {

bool FinishedSoloRun(const Replay& r) {
  // A solo ride ends "You Win" when its one bike crosses the line; "Lost" is a run that did not.
  return r.header.mode == "solo" && r.summary && r.summary->result == "You Win" && r.summary->resultTime >= 0 &&
         r.summary->bikes.size() == 1;
}

GhostStore::GhostStore(std::filesystem::path folder, std::filesystem::path contentDir)
    : folder_(std::move(folder)), contentDir_(contentDir.empty() ? game::DefaultContentDir() : std::move(contentDir)) {}

std::filesystem::path GhostStore::BesidePreferences(const std::filesystem::path& prefsFile) {
  // An empty folder leaves the store disabled.
  if (prefsFile.empty()) return {};
  return prefsFile.parent_path() / "ghosts";
}

std::filesystem::path GhostStore::FileFor(const std::string& scene) const { return folder_ / (scene + ".replay"); }

std::optional<Replay> GhostStore::Load(const std::string& scene, std::string* why) const {
  if (!enabled()) return std::nullopt;
  const auto file = FileFor(scene);
  // With an error code, a failed lookup counts as nothing kept instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  ReadResult r = ReadReplay(file);
  auto refuse = [&](const std::string& line) -> std::optional<Replay> {
    if (why) *why = file.string() + ": " + line;
    return std::nullopt;
  };
  if (r.status != ReadStatus::Complete) return refuse(r.message);
  if (!FinishedSoloRun(r.replay)) return refuse("not a finished solo run");
  // Frames list content of their own besides the header's list, so both are checked.
  std::vector<ContentEntry> all = r.replay.header.content;
  for (const Frame& f : r.replay.frames) all.insert(all.end(), f.content.begin(), f.content.end());
  if (std::string diff = FirstContentDifference(contentDir_, all); !diff.empty())
    return refuse("recorded with other content: " + diff);
  return std::move(r.replay);
}

bool GhostStore::Offer(const std::filesystem::path& recording, std::string* why) {
  if (!enabled()) return false;
  const ReadResult r = ReadReplay(recording);
  if (r.status != ReadStatus::Complete || !FinishedSoloRun(r.replay)) return false;
  const std::string& scene = r.replay.header.scene;
  // A tie keeps the old run. A kept run that Load refuses comes back empty here, so any finished
  // run replaces it.
  if (auto kept = Load(scene); kept && kept->summary->resultTime <= r.replay.summary->resultTime) return false;
  // Copied beside and renamed over, so a kept ghost is never half-written.
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  const auto target = FileFor(scene);
  const auto part = target.string() + ".part";
  std::filesystem::copy_file(recording, part, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(part, target, ec);
  if (ec) {
    if (why) *why = target.string() + ": cannot keep the ghost: " + ec.message();
    // This call overwrites `ec`, so the message has to be built first.
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

// The replay must carry a summary, as those from Load do. The parameter is moved from first, so
// the body uses the member.
GhostRider::GhostRider(Replay replay, const ReplayOptions& options) : replay_(std::move(replay)) {
  phone_ = std::make_unique<ReplayPhone>(replay_, options);
  if (!replay_.summary->bikes.empty()) bike_ = replay_.summary->bikes.front().name;
}

void GhostRider::Follow(double raceTime) {
  if (!phone_->error().empty()) return;
  // Half a frame early counts as there, so float sums of the two clocks cannot hold it back.
  while (!phone_->done() && phone_->time() + 0.5 * replay_.header.frameLength <= raceTime) phone_->Step();
}

}  // namespace moto::replay
