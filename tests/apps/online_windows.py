#!/usr/bin/env python3
"""Windows of `moto play` racing through one `moto-server`, as people on two machines would.

Run under one X server (xvfb-run): the script starts a moto-server on a free loopback port with
nothing but --bind and --port, then the windows, each with preferences of its own (its paint),
and checks what each prints and what its screenshot shows.

  online_windows.py race N   N windows join one room and ride to a result (the same winner on
                             each, unless a close finish lets each see another cross first) and
                             each screenshot shows the window's own bike
  online_windows.py refused  a server serving another game refuses the phones of moto play and
                             of moto online, which say so and exit non-zero
  online_windows.py lost     the server is killed in mid-race: every window says so and exits
                             non-zero within the phones' time-out
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

# Paint of each window: Signal Red, Night Blue, Police White (the networked bikes' templates).
PAINTS = [2, 1, 0]
RED, BLUE = 0, 2
# Where the chase camera holds the followed bike in the picture.
CENTRE = "0.4,0.3,0.6,0.65"
PAINT_SHARE = 0.015  # a bike's body right in front of the camera covers several per cent


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def start_server(args, work, extra=()):
    log = os.path.join(work, "server.log")
    with open(log, "w") as out:
        server = subprocess.Popen([args.server, "--bind", "127.0.0.1", "--port", "0", *extra],
                                  stdout=subprocess.DEVNULL, stderr=out)
    deadline = time.time() + 10
    while time.time() < deadline:
        with open(log) as f:
            found = re.search(r"listening on 127\.0\.0\.1:(\d+)", f.read())
        if found:
            return server, int(found.group(1)), log
        if server.poll() is not None:
            break
        time.sleep(0.05)
    server.kill()
    fail("moto-server did not start:\n" + open(log).read())


def start_window(args, work, k, port, players, room, frames, screenshot=True):
    # The screenshot is taken with the lamps dark (the siren switched off at the result): a
    # police flash lights the road red or blue, which no probe can tell from a bike's paint.
    folder = os.path.join(work, "window%d" % (k + 1))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "prefs.json"), "w") as f:
        json.dump({"format": 1, "ints": {"y": PAINTS[k]}}, f)
    command = [args.moto, "--prefs", os.path.join(folder, "prefs.json"), "play",
               "--server", "127.0.0.1:%d" % port, "--room", room, "--players", str(players),
               "--nick", "Rider%d" % (k + 1), "--autopilot", "--frames", str(frames),
               "--width", "640", "--height", "360", "--no-audio"]
    shot = os.path.join(args.shots, "%s_window%d.png" % (args.name, k + 1))
    if screenshot:
        command += ["--screenshot", shot, "--siren-off-at-result"]
    out = open(os.path.join(folder, "out.txt"), "w")
    return {"process": subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT), "out": out.name,
            "shot": shot, "nick": "Rider%d" % (k + 1), "paint": PAINTS[k]}


def output(window):
    with open(window["out"]) as f:
        return f.read()


def wait_all(windows, seconds):
    deadline = time.time() + seconds
    for w in windows:
        try:
            w["code"] = w["process"].wait(timeout=max(1, deadline - time.time()))
        except subprocess.TimeoutExpired:
            for other in windows:
                other["process"].kill()
            fail("%s still runs after %d s:\n%s" % (w["nick"], seconds, output(w)))


def probe(args, shot, checks):
    done = subprocess.run([args.probe, shot, *checks], capture_output=True, text=True)
    return done.returncode == 0, done.stdout


def race(args, work, players):
    server, port, log = start_server(args, work)
    try:
        windows = [start_window(args, work, k, port, players, "Race of %d" % players, 12000) for k in range(players)]
        wait_all(windows, 540)
    finally:
        server.terminate()
        server.wait(timeout=10)
    winners = set()
    nicks = {w["nick"] for w in windows}
    for w in windows:
        text = output(w)
        results = re.findall(r"^result: (.*)$", text, re.M)
        if w["code"] != 0 or len(results) != 1 or "final scene: OnlineRace," not in text:
            fail("%s (exit %s) did not ride to one result:\n%s\nthe others:\n%s\nthe server:\n%s" % (
                w["nick"], w["code"], text, "\n".join(output(o) for o in windows if o is not w), open(log).read()[-3000:]))
        result = results[0]
        if result == "You Win":
            winners.add(w["nick"])
        elif result.endswith(" Win") and result[:-4] in nicks:
            winners.add(result[:-4])
        else:
            fail("%s shows %r" % (w["nick"], result))
        print("%s: %s" % (w["nick"], result))
    # Every phone decides from its own copies of the others' bikes, which run a little ahead of or
    # behind the bikes themselves: windows whose bikes cross within that of one another may each
    # see another cross first. The autopilots ride alike, so that happens; when the windows agree,
    # exactly one of them says "You Win".
    if len(winners) == 1 and sum(output(w).count("result: You Win") for w in windows) != 1:
        fail("the windows agree on the winner but more or fewer than one says You Win")
    if len(winners) > 1:
        print("a close finish: the windows name %s, each from its own copies" % sorted(winners))
    # Each window's camera holds its own bike: its paint stands in front of it, the others' not.
    # A police flash lights the road red or blue, so a painted bike is told by its own paint
    # standing out and outweighing the other paint, not by the other paint being absent.
    for w in windows:
        own = {2: RED, 1: BLUE}.get(w["paint"])
        checks = ["hue=%s,%d,0,1" % (CENTRE, channel) for channel in (RED, BLUE)]
        ok, report = probe(args, w["shot"], ["size=640x360"] + checks)
        shares = dict(zip((RED, BLUE), (float(x) for x in re.findall(r"share ([0-9.]+)", report))))
        if own is None:
            ok = ok and all(share < PAINT_SHARE for share in shares.values())
        else:
            other = BLUE if own == RED else RED
            ok = ok and shares[own] >= PAINT_SHARE and shares[own] > shares[other]
        if not ok:
            fail("%s's screenshot %s does not show its own bike in front of its camera:\n%s" % (w["nick"], w["shot"], report))
    if len(winners) == 1:
        print("%d windows agree: %s won" % (players, winners.pop()))


def refused(args, work):
    with open(args.online_settings) as f:
        app_id = json.load(f)["applicationId"]
    other = os.path.join(work, "other-game.json")
    with open(other, "w") as f:
        json.dump({"appIds": ["another-game"]}, f)
    server, port, log = start_server(args, work, ["--config", other])
    try:
        window = start_window(args, work, 0, port, 2, "Refused", 3000, screenshot=False)
        wait_all([window], 60)
        online = subprocess.run([args.moto, "online", "--players", "2", "--server", "127.0.0.1:%d" % port],
                                capture_output=True, text=True, timeout=120)
    finally:
        server.terminate()
        server.wait(timeout=10)
    reason = 'unknown application identifier "%s"' % app_id
    for who, code, text in (("moto play", window["code"], output(window)), ("moto online", online.returncode, online.stdout)):
        if code == 0 or reason not in text:
            fail("%s (exit %d) does not say it was refused:\n%s" % (who, code, text))
        print("%s: %s" % (who, next(line for line in text.splitlines() if reason in line)))


def lost(args, work):
    server, port, log = start_server(args, work)
    windows = [start_window(args, work, k, port, 2, "Lost", 12000) for k in range(2)]
    deadline = time.time() + 300
    while not all("scene: OnlineRace" in output(w) for w in windows):
        if time.time() > deadline or any(w["process"].poll() is not None for w in windows):
            server.kill()
            for w in windows:
                w["process"].kill()
            fail("the windows did not reach the race:\n" + "\n".join(output(w) for w in windows))
        time.sleep(0.2)
    time.sleep(8)  # past the countdown, into the race
    server.send_signal(signal.SIGKILL)
    server.wait()
    killed = time.time()
    # The phones give a silent server up after at most 15 s (more on a machine short of time).
    wait_all(windows, 60)
    for w in windows:
        text = output(w)
        line = re.search(r"^moto play: the online race ended: lost the connection to the server.*$", text, re.M)
        if w["code"] == 0 or not line or "result: " in text:
            fail("%s (exit %d) did not end on the lost server:\n%s" % (w["nick"], w["code"], text))
        print("%s: %s" % (w["nick"], line.group(0)))
    print("every window ended %.1f s after the server went" % (time.time() - killed))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--moto", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--online-settings", required=True)
    parser.add_argument("mode", choices=["race", "refused", "lost"])
    parser.add_argument("players", nargs="?", type=int, default=2)
    args = parser.parse_args()
    args.name = "online_%s%s" % (args.mode, args.players if args.mode == "race" else "")
    work = os.path.join(args.work, args.name)
    os.makedirs(work, exist_ok=True)
    os.makedirs(args.shots, exist_ok=True)
    if args.mode == "race":
        race(args, work, args.players)
    elif args.mode == "refused":
        refused(args, work)
    else:
        lost(args, work)


if __name__ == "__main__":
    main()
