#include "race/respawn.h"

#include "bike/zelvo_torvane.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::race {

void wjsl::Fields(FieldVisitor& v) {
  v("t", t);
  v("t1", t1);
  v("s", s);
  v("w", w);
  v("m", m);
  v("n1", n1);
  v("r", r);
  v("m1", m1);
  v("a", a);
  v("a1", a1);
  v("a2", a2);
  v("a3", a3);
  v.Method("cx", [this] { cx(); });
}

void wjsl::cx() {
  if (net::NetworkClient* client = network()) client->LoadLevel(1);
}

void wjsl::OnTriggerEnter(Collider& other) { Entered(other.gameObject()); }

void wjsl::Entered(GameObject& other) {
  if (!other.CompareTag("Player")) return;
  GameObject* root = BikeRootOf(other);
  if (!root) return;
  // A bike with any other name (an online bike not yet named) is not reset. A new entry starts
  // a further reset even while one runs.
  const std::string& name = root->name;
  const auto& online = scene_names::kNetworkedBikes;
  if (name == scene_names::kRiderBike) {
    m1 = true;
    StartCoroutine(load());
  } else if (name == scene_names::kComputerBike) {
    a = true;
    StartCoroutine(load1());
  } else if (name == online[1]) {
    a1 = true;
    StartCoroutine(load2());
  } else if (name == online[2]) {
    a2 = true;
    StartCoroutine(load3());
  } else if (name == online[3]) {
    a3 = true;
    StartCoroutine(load4());
  }
}

bool wjsl::Resetting(std::string_view bikeName) const {
  const auto& online = scene_names::kNetworkedBikes;
  if (bikeName == scene_names::kRiderBike) return m1;
  if (bikeName == scene_names::kComputerBike) return a;
  if (bikeName == online[1]) return a1;
  if (bikeName == online[2]) return a2;
  if (bikeName == online[3]) return a3;
  return false;
}

Routine wjsl::load() { return Reset(scene_names::kRiderBike, m1); }
Routine wjsl::load1() { return Reset(scene_names::kComputerBike, a); }
Routine wjsl::load2() { return Reset(scene_names::kNetworkedBikes[1], a1); }
Routine wjsl::load3() { return Reset(scene_names::kNetworkedBikes[2], a2); }
Routine wjsl::load4() { return Reset(scene_names::kNetworkedBikes[3], a3); }

Routine wjsl::Reset(const char* bikeName, bool& busy) {
  // The bike is looked up by name at each use: it may be gone by the time the hold ends.
  if (auto* bike = FindOn<bike::ZelvoTorvane>(world(), bikeName)) {
    Transform& pose = bike->transform();
    pose.SetPosition(bike->safePosition());
    // The bike comes back at rest: with the speed of its fall it would go through the road or
    // off the course again.
    if (auto* body = bike->gameObject().GetComponent<Rigidbody>()) {
      body->SetVelocity(Vector3::zero());
      body->SetAngularVelocity(Vector3::zero());
    }
    if (bike->computerRides()) {
      // Waypoints face back along the course, so the opposite of the waypoint's forward axis
      // faces the bike along it. The computer's bike is not held still.
      if (GameObject* waypoint = bike->currentWaypoint())
        pose.SetRotation(Quaternion::LookRotation(-waypoint->transform().forward()));
    } else {
      pose.SetEulerAngles(bike->safeEulerAngles());
      if (auto* body = bike->gameObject().GetComponent<Rigidbody>()) body->isKinematic = true;
    }
  }
  co_await Seconds(kHoldSeconds);
  if (auto* bike = FindOn<bike::ZelvoTorvane>(world(), bikeName))
    if (auto* body = bike->gameObject().GetComponent<Rigidbody>()) body->isKinematic = false;
  busy = false;
}

}  // namespace moto::race
