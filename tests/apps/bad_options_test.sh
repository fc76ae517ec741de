#!/bin/sh
# The programs' options as an operator mistypes them: each bad one is refused before any work
# starts, with the option named, and never taken for the option left out.
# Usage: bad_options_test.sh MOTO WITH_VIEWER(0|1) CONTENT
moto="$1"
viewer="$2"
content="$3"
dir="$(mktemp -d)"
other="$(mktemp -d)"
trap 'rm -rf "$dir" "$other"' EXIT
failed=0
refused() {  # refused TEXT ARGS...: a non-zero exit whose output holds TEXT, and no file made
  text="$1"
  shift
  out="$(cd "$dir" && timeout 60 "$moto" "$@" 2>&1)"
  got=$?
  if [ "$got" -eq 0 ] || [ "$got" -eq 124 ] || ! printf '%s' "$out" | grep -qF -- "$text" || [ -n "$(ls -A "$dir")" ]; then
    echo "FAIL $*: exit $got, output:"
    printf '%s\n' "$out" | tail -n 5
    ls -A "$dir"
    failed=1
  else
    echo "ok   $*: $(printf '%s' "$out" | head -n 1)"
  fi
}
refused "--record: an empty name names no file" race --level 1 --record ""
refused "--record: an empty name names no file" online --players 1 --record ""
refused "file: an empty name names no file" replay ""
refused "--server: an empty name names no server" online --players 2 --server ""
# The game's own content with an empty build list: the online races are loaded by their build
# positions, so the list is refused before the race rather than when a room starts.
for part in scenes templates settings; do ln -s "$content/$part" "$other/$part"; done
printf '{"scenes": []}\n' >"$other/build.json"
refused 'build.json: field "scenes": no scenes at build positions 1 (online race) and 2' --content "$other" race --level 1
if [ "$viewer" = 1 ]; then
  refused "--record: an empty name names no file" play --record "" --frames 1
  refused "--replay: an empty name names no file" play --replay "" --frames 1
  refused "--screenshot: an empty name names no file" play --screenshot "" --frames 1
  refused "--server: an empty name names no server" play --server "" --frames 1
  refused "--scene: an empty name names no scene" play --scene "" --frames 1
fi
exit $failed
