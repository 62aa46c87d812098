#!/usr/bin/env bash
# The Debian package, checked as a shop would get it: built with cpack from the build folder,
# its file list compared with the expected one, lintian run on it, then installed with apt in a
# throwaway root, started from its menu entry under Xvfb until the login window shows, and
# purged again, leaving the shop's files exactly as they were.
#   debian_package.sh <build folder> <output folder> <version>
#
# The throwaway root is an overlay of this machine's own root in a mount namespace of its own:
# whatever apt, dpkg and the program write lands in a temporary upper layer that goes away at
# the end. It proves that the package installs and purges with apt offline, that the program runs
# from /usr/bin with its own library found through the run path, and that every shared library
# the program and Qt's X11 plug-in need belongs to a package in the closure of the package's
# dependencies. It does not prove that apt resolves those dependencies from a fresh Debian
# mirror: this root already holds them. Without root or without the right to mount, that
# part is skipped (exit 77) after the package, its contents and lintian have been checked.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  INSIDE=1
  shift
else
  INSIDE=0
fi
BUILD="$(cd "${1:?build folder}" && pwd)"
OUT="${2:?output folder}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files the package must hold, no more and no fewer (directories aside).
EXPECTED_FILES="./usr/bin/tendexa
./usr/lib/x86_64-linux-gnu/caxora/libapp.so
./usr/share/applications/caxora.desktop
./usr/share/doc/caxora/changelog.gz
./usr/share/doc/caxora/copyright
./usr/share/icons/hicolor/128x128/apps/caxora.png
./usr/share/icons/hicolor/16x16/apps/caxora.png
./usr/share/icons/hicolor/24x24/apps/caxora.png
./usr/share/icons/hicolor/256x256/apps/caxora.png
./usr/share/icons/hicolor/32x32/apps/caxora.png
./usr/share/icons/hicolor/48x48/apps/caxora.png
./usr/share/icons/hicolor/64x64/apps/caxora.png
./usr/share/man/man1/tendexa.1.gz
./usr/share/metainfo/caxora.metainfo.xml"

# The one AppStream warning kept on purpose, explained in the README's "Install the package".
ALLOWED_APPSTREAM="cid-desktopapp-is-not-rdns"

# ---------------------------------------------------------------- inside the throwaway root
if [ "$INSIDE" = 1 ]; then
  DEB="${3:?package}"
  WORK="$(mktemp -d)"
  ROOT="$WORK/root"
  mkdir -p "$WORK/upper" "$WORK/work" "$ROOT"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$WORK/upper,workdir=$WORK/work" "$ROOT"
  # Only unmounted can the layer go: removing files through the mounted root would reach the
  # device folder bound into it.
  remove_root() {
    umount -R "$ROOT" && rm -rf --one-file-system "$WORK"
  }
  trap remove_root EXIT
  mount -t proc proc "$ROOT/proc"
  mount --rbind /dev "$ROOT/dev"
  mount -t tmpfs tmpfs "$ROOT/tmp"
  mount -t tmpfs tmpfs "$ROOT/run"
  cp "$DEB" "$ROOT/tmp/"
  in_root() { chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

  echo "== apt installs the package, offline"
  in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$DEB")" \
    >"$OUT/apt-install.txt" 2>&1 || { cat "$OUT/apt-install.txt" >&2; fail "apt-get install"; }
  in_root dpkg -L caxora >"$WORK/installed.txt"
  for f in /usr/bin/tendexa /usr/lib/x86_64-linux-gnu/caxora/libapp.so; do
    [ -f "$ROOT$f" ] || fail "$f is not installed"
  done
  in_root sh -c 'ldd /usr/bin/tendexa' >"$OUT/ldd.txt"
  grep -q '^\s*libapp.so => /usr/bin/../lib/x86_64-linux-gnu/caxora/libapp.so ' "$OUT/ldd.txt" \
    || fail "the program does not find its library through its run path: $(grep libapp "$OUT/ldd.txt")"
  ! grep -q 'not found' "$OUT/ldd.txt" || fail "libraries not found: $(grep 'not found' "$OUT/ldd.txt")"

  echo "== started from its menu entry, as a new shop's user"
  in_root useradd -m -s /bin/bash tendero
  EXEC="$(sed -n 's/^Exec=//p' "$ROOT/usr/share/applications/caxora.desktop")"
  [ "$EXEC" = "tendexa" ] || fail "unexpected Exec line: $EXEC"
  # A user's session: its own runtime folder, no installation passwords, so they are generated.
  in_root sh -c 'mkdir -p /run/user/1000 && chown tendero: /run/user/1000 && chmod 700 /run/user/1000'
  TENDERO_UID="$(in_root id -u tendero)"
  [ "$TENDERO_UID" = 1000 ] || in_root sh -c "mkdir -p /run/user/$TENDERO_UID && chown tendero: /run/user/$TENDERO_UID && chmod 700 /run/user/$TENDERO_UID"
  AS_USER=(chroot --userspec=tendero:tendero "$ROOT" env -i PATH=/usr/bin:/bin HOME=/home/tendero USER=tendero
           LANG=C.UTF-8 DISPLAY=:77 XDG_RUNTIME_DIR="/run/user/$TENDERO_UID")
  as_user() { "${AS_USER[@]}" "$@"; }
  as_user mkdir -p /home/tendero/Documents
  chroot "$ROOT" Xvfb :77 -screen 0 1366x768x24 -nolisten tcp >"$OUT/xvfb.txt" 2>&1 &
  XVFB=$!
  for _ in $(seq 100); do [ -e "$ROOT/tmp/.X11-unix/X77" ] && break; sleep 0.1; done
  [ -e "$ROOT/tmp/.X11-unix/X77" ] || fail "Xvfb did not start"
  # shellcheck disable=SC2086 # the Exec line is a command line
  # Not through a function: chroot and env replace themselves with the program, so $! is its id.
  "${AS_USER[@]}" $EXEC >"$OUT/program.txt" 2>&1 &
  APP=$!
  cleanup() {
    kill "$APP" "$XVFB" 2>/dev/null || true
    wait "$APP" "$XVFB" 2>/dev/null || true
  }
  trap 'cleanup; remove_root' EXIT
  WINDOW=""
  for _ in $(seq 600); do
    kill -0 "$APP" 2>/dev/null || { cat "$OUT/program.txt" >&2; fail "the program ended"; }
    WINDOW="$(as_user xdotool search --onlyvisible --name '^Caxora$' 2>/dev/null | head -1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || fail "no Caxora window within 60 s"
  sleep 1 # let the first frame settle for the picture
  as_user import -display :77 -window root "/tmp/login.png" 2>/dev/null && cp "$ROOT/tmp/login.png" "$OUT/login.png" || true
  PASSWORDS="$ROOT/home/tendero/.local/share/Caxora/contrasenas_iniciales.txt"
  [ -f "$PASSWORDS" ] || fail "no first passwords file"
  [ "$(stat -c %a "$PASSWORDS")" = 600 ] || fail "the first passwords file is not private"
  grep -q "contrasenas_iniciales.txt" "$OUT/program.txt" || fail "the program did not say where the passwords are"
  [ -f "$ROOT/home/tendero/Documents/tendexa.db" ] || fail "no database in the user's documents"

  echo "== every library it needs comes from its dependencies"
  # What the program links, and the one plug-in it cannot open a window without; other Qt
  # plug-ins are loaded when present and are no requirement.
  in_root sh -c 'ldd /usr/bin/tendexa /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so' \
    | awk '$2 == "=>" && $3 ~ /^\// {print $3}' | sort -u >"$OUT/needed.txt"
  echo /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so >>"$OUT/needed.txt"
  in_root apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances caxora | grep -v '^ ' | sed 's/[<>]//g; s/:any$//' | sort -u >"$WORK/closure.txt"
  # dpkg knows some libraries under /lib, which /usr/lib stands for on a merged system; one
  # query for all of them, each under its real name too.
  in_root xargs readlink -f <"$OUT/needed.txt" >"$WORK/real.txt"
  paste -d ' ' "$OUT/needed.txt" "$WORK/real.txt" >"$WORK/pairs.txt"
  : >"$WORK/names.txt"
  while read -r lib real; do
    printf '%s\n' "$lib" "${lib/#\/usr\/lib\///lib/}" "$real" "${real/#\/usr\/lib\///lib/}" >>"$WORK/names.txt"
  done <"$WORK/pairs.txt"
  in_root xargs dpkg -S <"$WORK/names.txt" 2>/dev/null | sed 's/^\([^:]*\)\(:[a-z0-9]*\)*: /\1 /' >"$WORK/owners.txt" || true
  MISSING=""
  while read -r lib real; do
    owner="$(awk -v a="$lib" -v b="${lib/#\/usr\/lib\///lib/}" -v c="$real" -v d="${real/#\/usr\/lib\///lib/}" \
      '$2 == a || $2 == b || $2 == c || $2 == d {print $1; exit}' "$WORK/owners.txt")"
    [ -n "$owner" ] || { MISSING="$MISSING $lib(no package)"; continue; }
    grep -qx "$owner" "$WORK/closure.txt" || MISSING="$MISSING $lib($owner)"
  done <"$WORK/pairs.txt"
  [ -z "$MISSING" ] || fail "needed from packages the package does not depend on:$MISSING"
  echo "   $(wc -l <"$OUT/needed.txt") libraries, all from the $(wc -l <"$WORK/closure.txt") packages of its dependencies"

  echo "== purged, the shop's files stay"
  cleanup
  trap remove_root EXIT
  shop_files() { (cd "$ROOT/home/tendero" && find Documents .local/share/Caxora -type f -print0 | sort -z | xargs -0 sha256sum); }
  BEFORE="$(shop_files)"
  in_root apt-get purge -y -q caxora >"$OUT/apt-purge.txt" 2>&1 || { cat "$OUT/apt-purge.txt" >&2; fail "apt-get purge"; }
  while read -r path; do
    [ -d "$ROOT$path" ] || [ ! -e "$ROOT$path" ] || fail "$path is still there after the purge"
  done <"$WORK/installed.txt"
  [ "$(shop_files)" = "$BEFORE" ] || fail "the shop's files changed with the purge"
  echo "$BEFORE" | grep -q 'Documents/tendexa.db$' || fail "the database is not among the shop's files"
  echo "PASS: installed, started, purged"
  exit 0
fi

# ---------------------------------------------------------------- outside
VERSION="${3:?version}"
for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
STARTED=$SECONDS

echo "== cpack builds the package"
PKG_DIR="$OUT/package"
rm -rf "$PKG_DIR"
(cd "$BUILD" && cpack -G DEB -B "$PKG_DIR" >"$OUT/cpack.txt" 2>&1) || { cat "$OUT/cpack.txt" >&2; fail "cpack"; }
DEB="$(ls "$PKG_DIR"/caxora_*_amd64.deb 2>/dev/null | head -1)"
[ -n "$DEB" ] || fail "no caxora_<version>_amd64.deb in $PKG_DIR"
[ "$(basename "$DEB")" = "caxora_${VERSION}_amd64.deb" ] || fail "unexpected name $(basename "$DEB")"

echo "== its contents"
dpkg-deb -c "$DEB" | awk '{print $6}' | grep -v '/$' | sort >"$OUT/contents.txt"
if ! diff <(echo "$EXPECTED_FILES" | sort) "$OUT/contents.txt" >"$OUT/contents.diff"; then
  cat "$OUT/contents.diff" >&2
  fail "the package's files differ from the expected list (< expected, > packaged)"
fi
dpkg-deb -c "$DEB" | awk '$2 != "root/root" {print}' | grep . && fail "files not owned by root"
dpkg-deb -f "$DEB" Package Version Architecture Depends >"$OUT/control.txt"
grep -qx 'Package: caxora' "$OUT/control.txt" || fail "package name"
grep -qx 'Architecture: amd64' "$OUT/control.txt" || fail "architecture"
for dep in libqt6widgets6 libqt6httpserver6 libsqlite3-0 libsodium23 libqrencode4 qt6-qpa-plugins; do
  grep -q "^Depends:.*\b$dep\b" "$OUT/control.txt" || fail "no dependency on $dep: $(grep Depends "$OUT/control.txt")"
done
EXTRACTED="$(mktemp -d)"
trap 'rm -rf "$EXTRACTED"' EXIT
dpkg-deb -x "$DEB" "$EXTRACTED"
desktop-file-validate "$EXTRACTED/usr/share/applications/caxora.desktop" || fail "desktop entry"
grep -qx 'Categories=Office;Finance;' "$EXTRACTED/usr/share/applications/caxora.desktop" || fail "categories"
RUNPATH="$(objdump -p "$EXTRACTED/usr/bin/tendexa" | awk '$1 == "RUNPATH" {print $2}')"
[ "$RUNPATH" = '$ORIGIN/../lib/x86_64-linux-gnu/caxora' ] || fail "the program's run path is \"$RUNPATH\""
zcat "$EXTRACTED/usr/share/doc/caxora/changelog.gz" | head -1 | grep -q "^caxora ($VERSION)" \
  || fail "the changelog's first entry is not this version"

echo "== lintian"
lintian --fail-on none --tag-display-limit 0 "$DEB" >"$OUT/lintian.txt" 2>&1 || true
cat "$OUT/lintian.txt"
if grep -q '^E: ' "$OUT/lintian.txt"; then fail "lintian errors"; fi
if grep -q '^W: ' "$OUT/lintian.txt"; then fail "lintian warnings"; fi
appstreamcli validate --no-net "$EXTRACTED/usr/share/metainfo/caxora.metainfo.xml" >"$OUT/appstream.txt" 2>&1 || true
if grep -E '^[EW]: ' "$OUT/appstream.txt" | grep -v "$ALLOWED_APPSTREAM" | grep .; then
  fail "AppStream metadata"
fi
echo "   ($((SECONDS - STARTED)) s so far)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing in a throwaway root needs root"
  exit 77
fi
# Without a network of its own: apt works offline there.
if ! unshare --mount --net --propagation private true 2>/dev/null; then
  echo "SKIP: no mount or network namespace here for the throwaway root"
  exit 77
fi
unshare --mount --net --propagation private bash "$0" --inside "$BUILD" "$OUT" "$DEB"
echo "   ($((SECONDS - STARTED)) s in all)"
