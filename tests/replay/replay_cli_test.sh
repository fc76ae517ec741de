#!/bin/sh
# moto replay as a user meets it: each kind of bad file gives its exit code and its line, and a
# changed physics constant is caught at the first frame. Usage: replay_cli_test.sh MOTO RECORDING
moto="$1"
good="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failed=0
expect() {  # expect NAME CODE TEXT FILE [OPTIONS...]
  name="$1" code="$2" text="$3" file="$4"
  shift 4
  out="$("$moto" replay "$file" "$@" 2>&1)"
  got=$?
  if [ "$got" -ne "$code" ] || ! printf '%s' "$out" | grep -qF -- "$text"; then
    echo "FAIL $name: exit $got (wanted $code), output:"
    printf '%s\n' "$out"
    failed=1
  else
    echo "ok   $name: $(printf '%s' "$out" | tail -n 1)"
  fi
}
size=$(wc -c <"$good")
head -c $((size * 2 / 3)) "$good" >"$dir/cut.replay"
cp "$good" "$dir/version.replay"
printf '\007' | dd of="$dir/version.replay" bs=1 seek=8 conv=notrunc 2>/dev/null
cp "$good" "$dir/flipped.replay"
printf 'X' | dd of="$dir/flipped.replay" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
printf 'race --level 1\n' >"$dir/text.replay"
: >"$dir/empty.replay"
mkfifo "$dir/pipe.replay"

expect "the recording itself" 0 "same race: every check passed" "$good"
expect "cut short" 3 "cut short after frame" "$dir/cut.replay"
expect "other format version" 2 "a replay of format version 7" "$dir/version.replay"
expect "damaged" 2 "damaged: chunk" "$dir/flipped.replay"
expect "not a replay" 2 "not a replay" "$dir/text.replay"
expect "empty" 2 "cut short before its header" "$dir/empty.replay"
expect "missing" 2 "cannot open it" "$dir/none.replay"
expect "a folder" 2 "it is a folder" "$dir"
expect "a named pipe" 2 "it is a named pipe, not a file" "$dir/pipe.replay"
expect "a device" 2 "it is a device, not a file" /dev/zero
expect "heavier gravity" 1 "differs from frame 1 (0.02 s)" "$good" --gravity 9.9
exit $failed
