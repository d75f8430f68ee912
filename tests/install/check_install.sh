#!/usr/bin/env bash
# check_install.sh BUILD_DIR: what `cmake --install` and the Debian package put in place.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
id=org.fernlay.Fernlay
files=(
  bin/fernlay
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/fernlay/fernlay.html
  share/man/man1/fernlay.1
)

echo "== cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix="$work/prefix"
for f in "${files[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
[ -x "$prefix/bin/fernlay" ] || fail "bin/fernlay is not executable"
grep -qx 'Exec=fernlay' "$prefix/share/applications/$id.desktop" || fail "Exec is not the installed program"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "Icon is not the installed icon"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

echo "== the command line: help without a display, and the manual page that describes it"
man1="$prefix/share/man/man1/fernlay.1"
warnings="$(groff -man -Tutf8 -ww -z "$man1" 2>&1)" || fail "groff cannot format the manual page"
[ -z "$warnings" ] || fail "the manual page formats with warnings: $warnings"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES LANG=C)
help="$("${nodisplay[@]}" "$prefix/bin/fernlay" --help)" || fail "fernlay --help failed"
page="$(MANWIDTH=200 man -l "$man1" 2>/dev/null)"
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "the manual page does not describe $option"
done
for command in send resend delete log; do
  grep -q "fernlay $command" <<<"$page" || fail "the manual page does not show fernlay $command"
done
statuses="$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page")"
for status in $(sed -n '/^Exit status:/,$p' <<<"$help" | grep -o '^  [0-9]' | tr -d ' '); do
  grep -Eq "^ +$status +[A-Z]" <<<"$statuses" || fail "the manual page lacks exit status $status"
done
ja="$("${nodisplay[@]}" LANG=ja_JP.UTF-8 "$prefix/bin/fernlay" --help)" || fail "Japanese --help failed"
grep -q '終了状態' <<<"$ja" || fail "--help under a Japanese locale is not Japanese"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log") || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=("$work"/pkg/fernlay_*.deb)
[ -f "${deb[0]}" ] || fail "no fernlay_*.deb built"
dpkg-deb --field "${deb[0]}" Package | grep -qx fernlay || fail "package name"
dpkg-deb --field "${deb[0]}" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"
contents="$(dpkg-deb --contents "${deb[0]}" | awk '{print $6}')"
for f in "${files[@]}"; do
  grep -qx "./usr/$f" <<<"$contents" || fail "not in the package: /usr/$f"
done

echo "== the packaged program starts and keeps its data in the per-user folder"
dpkg-deb --extract "${deb[0]}" "$work/root"
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen \
  "$work/root/usr/bin/fernlay" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 50); do
  [ -f "$work/data/fernlay/User.Inf" ] && break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || {
  cat "$work/run.log"
  fail "the program ended on its own"
}
[ -f "$work/data/fernlay/User.Inf" ] || fail "no User.Inf in the per-user folder"

echo "== a command waits for the running screens, then says the data folder is in use"
echo x >"$work/file.txt"
status=0
HOME="$work/home" XDG_DATA_HOME="$work/data" "${nodisplay[@]}" \
  "$work/root/usr/bin/fernlay" send "$work/file.txt" --to someone@example.test \
  >"$work/cli.out" 2>"$work/cli.err" || status=$?
[ "$status" -eq 3 ] || {
  cat "$work/cli.err"
  fail "send while the screens run: exit status $status, not 3"
}
grep -q 'data folder ".*" is in use' "$work/cli.err" || fail "no word that the data folder is in use"
HOME="$work/home" XDG_DATA_HOME="$work/data" "${nodisplay[@]}" \
  "$work/root/usr/bin/fernlay" log >"$work/log.out" 2>&1 || fail "log while the screens run"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || {
  cat "$work/run.log"
  fail "exit status $status after SIGTERM"
}
[ -f "$work/data/fernlay/Defult.ini" ] || fail "Defult.ini not written at exit"
[ "$(stat -c %a "$work/data/fernlay")" = 700 ] || fail "the per-user folder is not owner-only"
[ "$(ls "$work/root/usr/bin")" = fernlay ] || fail "files written beside the installed program"

echo "== the screens wait for a running command, then say the data folder is in use"
mkdir -p "$work/held"
exec 9>"$work/held/fernlay.lock"
flock -n 9 || fail "cannot lock the test folder"
FERNLAY_DATA_DIR="$work/held" QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/fernlay" \
  >"$work/held.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q 'fernlay:' "$work/held.log" && break
  sleep 0.1
done
grep -q '使用中' "$work/held.log" || {
  cat "$work/held.log"
  fail "the screens did not say that the data folder is in use"
}
[ "$(ls "$work/held")" = fernlay.lock ] || fail "the screens touched a data folder in use"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
pid=""
exec 9>&-
echo "install and package: all checks passed"
