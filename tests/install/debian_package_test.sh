#!/usr/bin/env bash
# Makes the Debian package from the build (cpack -G DEB), checks that it
# declares the libraries it needs, that apt would install it on this machine,
# and that its programs run from the unpacked tree.
#   debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$1

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: the Debian package is not checked"; exit 0; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velquin-package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $1" >&2; exit 1; }

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(find "$work/package" -maxdepth 1 -name 'velquin_*.deb' | head -1)
[ -n "$deb" ] || fail "cpack wrote no velquin_*.deb"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libtiff6 libjpeg62-turbo libqt6widgets6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends does not name $library: $depends"
done

# The description is one text: a CMake list's separator must not show in it.
description=$(dpkg-deb -f "$deb" Description)
[[ "$description" != *";"* ]] || fail "Description holds a stray ';': $description"

if command -v apt-get >/dev/null; then
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "apt would not install the package"; }
fi

dpkg-deb -x "$deb" "$work/root"
for program in velquin-viewer velquin-dde velquin-export; do
  [ -x "$work/root/usr/bin/$program" ] || fail "the package holds no /usr/bin/$program"
done
[ -e "$work/root/usr/lib/velquin/plugins/Velquin.so" ] || fail "the package holds no plug-in"
"$work/root/usr/bin/velquin-export" --version >"$work/version.txt" || fail "the packaged velquin-export --version failed"
grep -q "4\.0" "$work/version.txt" || fail "velquin-export --version printed: $(cat "$work/version.txt")"
echo "$(basename "$deb"): Depends: $depends"
