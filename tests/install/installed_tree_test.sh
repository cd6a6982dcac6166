#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed viewer
# and client there: the plug-in is found and bound, an export through the
# automation service writes its files; the desktop entry validates and each
# manual page renders without a warning.
#   installed_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/velquin-install-test-XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $1" >&2
  [ -f "$work/viewer.log" ] && { echo "--- the viewer printed ---" >&2; cat "$work/viewer.log" >&2; }
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"

for f in bin/velquin-viewer bin/velquin-dde bin/velquin-export lib/velquin/plugins/Velquin.so lib/velquin/plugins/velquinhelp.pdf \
         share/applications/velquin-viewer.desktop share/icons/hicolor/scalable/apps/velquin-viewer.svg \
         share/icons/hicolor/48x48/apps/velquin-viewer.png share/man/man1/velquin-viewer.1; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done

# No installed binary looks for its libraries in the build tree.
for f in "$prefix"/bin/* "$prefix"/lib/velquin/*.so "$prefix"/lib/velquin/plugins/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$(basename "$f") looks for libraries in the build folder"
  fi
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/velquin-viewer.desktop" || fail "the desktop entry is not valid"
else
  echo "desktop-file-validate is not installed: desktop entry not validated"
fi
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
  done
else
  echo "man is not installed: manual pages not rendered"
fi

# A private runtime and settings folder: no other viewer can answer, and the
# user's stored options are not read.
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
cp "$source/samples/sample.pdf" "$work/sample.pdf"
"$prefix/bin/velquin-viewer" --headless "$work/sample.pdf" >"$work/viewer.log" 2>&1 &
pid=$!
up=""
for ((i = 0; i < 300; i++)); do
  if "$prefix/bin/velquin-dde" --probe --timeout 5 >/dev/null 2>&1; then up=yes; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$up" ] || fail "the installed viewer's automation service did not answer"
grep -q "bound plug-in OKRD_Velquin2 .*$prefix/lib/velquin/plugins/Velquin.so" "$work/viewer.log" \
  || fail "the viewer did not bind the installed plug-in"

mkdir "$work/out"
"$prefix/bin/velquin-dde" --timeout 120 -- "$work/sample.pdf,$work/out/g4,100,TIFF Group 4,0,0,24,1," \
  || fail "the Group 4 export failed"
"$prefix/bin/velquin-dde" --timeout 120 -- "$work/sample.pdf,$work/out/page,72,JPEG,0,1,24,0," \
  || fail "the JPEG export failed"
pages=$(tiffinfo "$work/out/g4.tif" 2>/dev/null | grep -c '^TIFF Directory' || true)
[ "$pages" = 3 ] || fail "g4.tif holds $pages pages, not 3"
for n in 001 002 003; do
  [ -s "$work/out/page.$n.jpg" ] || fail "page.$n.jpg was not written"
done

kill -TERM "$pid"
for ((i = 0; i < 300; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the installed viewer ended with status $status"
grep -q "unloaded plug-in OKRD_Velquin2" "$work/viewer.log" || fail "the installed plug-in was not loaded and unloaded"

# The one-shot command with no viewer running starts its own, from the
# installed tree, and stops it.
"$prefix/bin/velquin-export" -q -r 100 --format g4 --mono --multipage "$work/sample.pdf" "$work/out/one" \
  || fail "the installed velquin-export failed"
pages=$(tiffinfo "$work/out/one.tif" 2>/dev/null | grep -c '^TIFF Directory' || true)
[ "$pages" = 3 ] || fail "one.tif holds $pages pages, not 3"
echo "the installed viewer, client, one-shot command and plug-in ran from $prefix"
