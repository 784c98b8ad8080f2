#!/bin/sh
# Installs the build into a prefix of the test's own, as a user would with `cmake --install`, and
# judges the tree: bin/lorewick runs and leads to the folder its modules are in; the desktop entry
# opens PDFs with that program and names an installed icon; entry and AppStream description pass
# their validators.
#   installed-tree.sh CMAKE BUILD_DIR WORK_DIR
set -u
cmake=$1 build=$2 work=$3
prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

program=$prefix/bin/lorewick
[ -x "$program" ] || fail "no bin/lorewick"
real=$(readlink -f "$program")
case $real in "$prefix"/*) ;; *) fail "bin/lorewick leads out of the prefix: $real" ;; esac
for module in lorewick-window.so lorewick-pictures.so lorewick-web.so lorewick-tesseract.so lorewick-mpeg4.so; do
  [ -f "$(dirname "$real")/$module" ] || fail "$module is not beside the program"
done
"$program" --help >"$work/help.txt" 2>&1 || fail "the installed program does not answer --help"
grep -q -- '--export-html' "$work/help.txt" || fail "--help printed no usage"

entry=$prefix/share/applications/org.lorewick.Lorewick.desktop
metainfo=$prefix/share/metainfo/org.lorewick.Lorewick.metainfo.xml
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no AppStream description"
grep -qx 'MimeType=application/pdf;' "$entry" || fail "the entry does not open PDFs"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$exec_program" ] || fail "the entry runs $exec_program, which is not installed in bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the entry's icon $icon is not installed"
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
[ $failed -eq 0 ] && echo PASS
exit $failed
