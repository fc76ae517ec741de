#pragma once

#include <string>
#include <vector>

#include "bike/drive_fields.h"
#include "bike/ridden_bike.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/curve.h"
#include "platform/engine/fields.h"
#include "platform/engine/particles.h"
#include "platform/engine/routine.h"
#include "platform/net/networked_behaviour.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "records/clock_record.h"
#include "records/level_record.h"
#include "records/stick_input.h"

namespace moto::bike {

/// The race bike's controller and the data hub the rest of the game reads: input, drive, brakes,
/// gearbox, visible wheels and lean, sounds and smoke. Course progress, water probes and the
/// computer rider keep their places in the step and are filled in with the race rules.
///
/// Each physics step runs, in this order: Inputs, Engine, Braking, ShiftGears, SkidAudio (bikes
/// ridden on this phone), Smoke, water probes and safe point (levels with probes), course
/// progress, computer rider (while `ai` and the controls are free). Each frame: WheelAlign, Lean.
class ZelvoTorvane : public RiddenBike<net::NetworkedBehaviour, ZelvoTorvane> {
 public:
  MOTO_COMPONENT(ZelvoTorvane)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;
  // Update and OnCollisionEnter, as for the keyboard bike, are RiddenBike's.

  // --- Data model, in declaration order ------------------------------------------------------
  Ref<records::LevelRecord> gk;           ///< level set-up on "Plane", found at start
  Ref<records::StickInput> kz;            ///< touch controls on "Image", found at start
  Ref<Rigidbody> rigid;                   ///< the bike's own rigid body, found at start
  Ref<WheelCollider> FrontWheelCollider;  ///< the steered wheel
  Ref<WheelCollider> RearWheelCollider;   ///< the driven wheel
  Ref<Transform> fx;                      ///< marker pinned while the front wheel is grounded
  // FrontWheelTransform ... changingGear follow, in ZelvoBodyFields.
  bool ai = false;                        ///< the computer rider drives this bike
  bool isReversing = false;               ///< computer rider: heading against the waypoint's forward axis, as in normal riding (the turn side does not hang on it)
  Ref<GameObject> mb;                     ///< current waypoint "l" + lb
  Ref<GameObject> mb1;                    ///< previous waypoint "l" + (lb - 1)
  float distance = 0;                     ///< metres to mb; read by the standings
  float distance1 = 0;                    ///< metres to mb1
  int _newDirection = 0;                  ///< computer rider's turn side: 1 right, -1 left (where the waypoint lies)
  int lb = 1;                             ///< number of the next waypoint: the course progress
  Vector3 v;                              ///< last safe position, world
  Vector3 v1;                             ///< last safe orientation, world Euler degrees
  bool b = false;                         ///< the safe-point routine is running
  bool b1 = false;                        ///< water under the front probe, as of the safe point's last check
  bool b2 = false;                        ///< water under the right probe, likewise
  bool b3 = false;                        ///< water under the left probe, likewise
  float t = 0;                            ///< copy of the race clock's remaining seconds
  float djs = 0;                          ///< carries no behaviour
  float d = 0;                            ///< computer rider's left steering ramp, 0 down to -1
  float d1 = 0;                           ///< computer rider's right steering ramp, 0 up to 1
  float d2 = 0;                           ///< last side test of mb, -1..1
  float d3 = 0;                           ///< last side test of mb1, -1..1
  float _targetAngleAbsolute = 0;         ///< degrees between the heading and the way to mb
  // gearShiftRate ... heavyExhaustGas follow, in ZelvoDriveFields.

  // What the race rules, the standings and the jobs read and set, by name.
  /// The computer rider drives this bike.
  bool computerRides() const { return ai; }
  /// The computer rider lets go: the bike takes the stick's inputs, locked or not, like the rider's.
  void StopComputerRider() { ai = false; }
  /// The course progress: the number of the next waypoint, and the metres to it.
  int nextWaypoint() const { return lb; }
  float metresToWaypoint() const { return distance; }
  /// The waypoint the bike rides toward; null before the first course step or once it is gone.
  GameObject* currentWaypoint() const { return mb.get(); }
  /// The last safe pose the safe-point routine kept: world position and Euler degrees.
  const Vector3& safePosition() const { return v; }
  const Vector3& safeEulerAngles() const { return v1; }

  // Steps of the physics-step sequence and of the frame that are this bike's own. Braking,
  // ShiftGears, ChangingGear, Lean, SoundsInitialize, CreateAudioSource, SmokeInit and SkidAudio
  // are RiddenBike's.
  void Inputs();
  void Engine();
  void WheelAlign();
  void Smoke();
  /// The safe-point routine: after 3 s, keeps the pose as the last safe one unless a probe sees
  /// water or finds no ground, or no wheel touches the ground (computer_rider.cpp).
  Routine js();

  /// What the three water probes (front, right, left) see from the bike's pose now: whether each
  /// hit something, and whether that is the water. Leaves b1..b3 alone.
  struct ProbeSight {
    bool hit[3] = {false, false, false};
    bool water[3] = {false, false, false};
  };
  ProbeSight LookUnderProbes();

  /// Metres above the bike from which the water probes look down, and how far out they sit.
  static constexpr float kProbeHeight = 5.0f;
  static constexpr float kProbeReach = 10.0f;
  static constexpr float kProbeLength = 100.0f;
  /// Seconds between refreshes of the safe pose.
  static constexpr float kSafePointSeconds = 3.0f;

 private:
  // Steps of the race rules (computer_rider.cpp), in their places in the sequence.
  void WaterProbesAndSafePoint();
  void CastWaterProbes();
  /// False when the scene has no waypoint "l" + lb: the rest of the step is skipped.
  bool CourseProgress();
  void ComputerRider();

  // What the course steps looked up last, so a step repeats a name lookup only when the number
  // it looks for changed or the object went away.
  int mbNumber_ = 0;
  /// Game time (s) at which the running safe-point routine reads the probes.
  double safePointAt_ = 0;
  int mb1Number_ = 0;
  Ref<records::ClockRecord> clock_;
  // Every probe of the latest cast found ground. A probe that finds none says nothing about
  // water, so its flag keeps its value, but the bike is off the world there.
  bool probesOnGround_ = false;
};

}  // namespace moto::bike
