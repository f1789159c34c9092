#!/usr/bin/env bash
# Under Wine: a DLL waits in the photograph's folder under the name a program asks for without a
# path. Started there, the probe (polymark's start-up, then LoadLibraryW on that bare name) must
# not load it. The same probe without the restriction must load it: else Wine would not search
# the working folder at all, and the first check would prove nothing.
set -euo pipefail

while [ $# -gt 0 ]; do
    case "$1" in
    --probe) probe=$2 ;;
    --library) library=$2 ;;
    --sample) sample=$2 ;;
    --wine-run) wine_run=$2 ;;
    --scratch) scratch=$2 ;;
    *)
        echo "unknown option $1" >&2
        exit 2
        ;;
    esac
    shift 2
done

name=planted.dll
failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

photos=$scratch/photos
rm -rf "$scratch"
mkdir -p "$photos"
cp "$sample" "$photos/Image.jpg"
cp "$library" "$photos/$name"
marker=$photos/planted-library-ran.txt
# Found beside the probe, it would be loaded from there, rightly, whatever the working folder.
[ ! -e "$(dirname "$probe")/$name" ] || {
    echo "FAIL: $(dirname "$probe") holds a $name of its own"
    exit 1
}

probe_in_photos() {
    rm -f "$marker"
    (cd "$photos" && QT_QPA_PLATFORM=offscreen timeout 60 "$wine_run" "$probe" "$1" "$name" </dev/null) |
        tr -d '\r'
}
# The planted DLL writes its own path into the marker, in UTF-16.
marker_text() { iconv -f UTF-16LE -t UTF-8 "$marker" 2>/dev/null || cat "$marker"; }

output=$(probe_in_photos unrestricted)
echo "without the restriction: $(echo $output)"
if grep -q "^loaded .*photos\\\\$name\$" <<<"$output" && [ -f "$marker" ]; then
    pass "without the restriction, Wine loads $name from the working folder (it wrote: $(marker_text))"
else
    fail "without the restriction the probe did not load $name from the working folder ($(echo $output)): Wine does not search it, and this test proves nothing"
fi

output=$(probe_in_photos restricted)
echo "with the restriction: $(echo $output)"
grep -q '^platform ..*' <<<"$output" &&
    pass "with the restriction, Qt still loads its platform plugin: $(sed -n 's/^platform //p' <<<"$output")" ||
    fail "with the restriction, Qt started with no platform"
if [ -f "$marker" ]; then
    fail "with the restriction, the planted $name ran: $(marker_text)"
elif grep -q '^not loaded (error 126)$' <<<"$output"; then
    pass "with the restriction, $name in the working folder is not found (error 126, module not found) and did not run"
else
    fail "with the restriction, the probe said: $(echo $output)"
fi

[ "$failures" -eq 0 ] || exit 1
