#!/usr/bin/env bash
# Builds polymark's Debian package and runs lintian on it, unpacks it into a scratch root (the
# machine's own package database is never touched), checks its control fields, its file list, the
# desktop files, the manual page and the copyright file in it, and that everything in it that
# names a version and a date names the project's, then starts the unpacked program on the sample
# picture under an X server of its own and looks for the picture's pixels on the screen.
set -euo pipefail
source "$(dirname "$0")/../support/display-test.sh"
take_options "cpack config version release-date maintainer=expected_maintainer license app-id sample keep" "$@"

# --- The package --------------------------------------------------------------------------------

"$cpack" --config "$config" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    exit 1
}
arch=$(dpkg --print-architecture)
deb="$scratch/out/polymark_${version}_${arch}.deb"
[ -f "$deb" ] || {
    ls -l "$scratch/out" >&2
    echo "FAIL: no $deb" >&2
    exit 1
}
pass "built $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    if [ "$value" = "$2" ]; then pass "$1: $value"; else fail "$1 is '$value', not '$2'"; fi
}
expect_field Package polymark
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section graphics
expect_field Priority optional
maintainer=$(field Maintainer)
if [[ ! "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]; then
    fail "Maintainer '$maintainer' is not 'Name <address>'"
elif [[ "$maintainer" == *@example.org\> ]]; then
    fail "Maintainer '$maintainer' is a placeholder"
elif [ "$maintainer" != "$expected_maintainer" ]; then
    fail "Maintainer is '$maintainer', the build's POLYMARK_MAINTAINER '$expected_maintainer'"
else
    pass "Maintainer: $maintainer"
fi
description=$(field Description)
if [ "$(head -n1 <<<"$description")" = "Mark a polygon on a photograph" ] &&
    [ "$(wc -l <<<"$description")" -ge 2 ]; then
    pass "Description has its summary and a long text"
else
    fail "Description is '$description'"
fi

# Depends, one package name to an entry, without versions or alternatives.
depends=$(field Depends)
echo "Depends: $depends"
depends_names=" $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//; s/ //g' | tr '\n' ' ') "
has_dependency() { [[ "$depends_names" == *" $1 "* ]]; }
if has_dependency qt6-qpa-plugins; then
    pass "Depends names the Qt platform plugins"
else
    fail "Depends lacks qt6-qpa-plugins, without which no window can open"
fi

# --- Debian's own checks ------------------------------------------------------------------------

# Any error or warning at lintian's default level fails; a tag that does not apply to this package
# belongs in its override file, with the reason.
lintian_status=0
lintian_out=$(lintian "$deb" 2>&1) || lintian_status=$?
echo "lintian says:"
echo "$lintian_out" | sed 's/^/    /'
complaints=$(grep -E '^[EW]: ' <<<"$lintian_out" || true)
if [ -n "$complaints" ]; then
    fail "lintian reports $(wc -l <<<"$complaints") error(s) or warning(s)"
elif [ "$lintian_status" -ne 0 ]; then
    fail "lintian exited with status $lintian_status"
else
    pass "lintian reports no error and no warning"
fi

# --- What it installs ---------------------------------------------------------------------------

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
icons=usr/share/icons/hicolor
expected=(
    usr/bin/polymark
    usr/share/applications/$app_id.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/man/man1/polymark.1.gz
    usr/share/doc/polymark/copyright
    usr/share/doc/polymark/changelog.gz
    usr/share/doc/polymark/polymark.spdx.json
    $icons/scalable/apps/$app_id.svg
)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("$icons/${size}x${size}/apps/$app_id.png")
done
expect_files "$root" "the package" "${expected[@]}"

# What it ships, listed: the SPDX document against the package's files.
spdx_status=0
spdx_out=$(python3 "$(dirname "$0")/spdx_check.py" --root "$root" \
    --document usr/share/doc/polymark/polymark.spdx.json \
    --program "polymark=$version:MIT:usr/bin/polymark" 2>&1) || spdx_status=$?
echo "$spdx_out" | sed 's/^/    spdx: /'
if [ "$spdx_status" -eq 0 ]; then
    pass "polymark.spdx.json lists every file of the package with its checksums"
else
    fail "polymark.spdx.json: $(grep -c '^FAIL' <<<"$spdx_out") of its checks failed"
fi

binary="$root/usr/bin/polymark"
if [ -x "$binary" ] && file -b "$binary" | grep -q '^ELF .*executable'; then
    pass "usr/bin/polymark is an executable: $(file -b "$binary" | cut -d, -f1-2)"
else
    fail "usr/bin/polymark is not an executable ELF file"
fi
if readelf -d "$binary" | grep -qE '\((RPATH|RUNPATH)\)'; then
    fail "the installed executable has a library search path of its own: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
else
    pass "the installed executable has no RPATH or RUNPATH"
fi

# Every library the executable loads must come from a package that Depends names.
while read -r soname; do
    # ldd names most libraries "soname => path", the dynamic loader by its path alone.
    path=$(ldd "$binary" | awk -v name="$soname" '$1 == name { print $3 } $1 ~ "/" name "$" { print $1 }' | head -n1)
    owner=
    for candidate in "$path" "${path#/usr}" "/usr$path"; do
        [ -n "$candidate" ] && [ "$candidate" != /usr ] || continue
        owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    if [ -z "$owner" ]; then
        fail "no installed package owns $soname ($path)"
    elif has_dependency "$owner"; then
        pass "$soname comes from $owner, which Depends names"
    else
        fail "$soname comes from $owner, which Depends does not name"
    fi
done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

for size in "${sizes[@]}"; do
    png="$root/$icons/${size}x${size}/apps/$app_id.png"
    [ -f "$png" ] || continue
    kind=$(file -b "$png")
    if [[ "$kind" == "PNG image data, $size x $size,"* ]]; then
        pass "${size}x${size} icon: $kind"
    else
        fail "${size}x${size} icon is '$kind'"
    fi
done
svg="$root/$icons/scalable/apps/$app_id.svg"
[[ "$(file -b "$svg")" == SVG* ]] && pass "the scalable icon is an SVG" || fail "the scalable icon is $(file -b "$svg")"
# The drawing itself, at 256 pixels: yellow inside, a red vertex dot, a clear corner.
png="$root/$icons/256x256/apps/$app_id.png"
if [ -f "$png" ]; then
    probes=$(identify -format '%[pixel:p{128,128}] %[pixel:p{100,32}] %[pixel:p{2,2}]' "$png")
    if [ "$probes" = "srgba(255,255,0,1) srgba(224,0,0,1) srgba(0,0,0,0)" ]; then
        pass "the 256x256 icon shows the yellow polygon with its red vertices"
    else
        fail "the 256x256 icon's probe pixels are '$probes'"
    fi
fi

# --- The desktop's validators on the installed files --------------------------------------------

desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    pass "desktop-file-validate finds nothing to say"
else
    fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net --strict --explain "$metainfo" 2>&1); then
    pass "appstreamcli validate --strict passes"
else
    fail "appstreamcli validate: $out"
fi
# The tree check also ties the component to its desktop entry.
if out=$(appstreamcli validate-tree --no-net --strict --explain "$root" 2>&1); then
    pass "appstreamcli validate-tree --strict passes"
else
    fail "appstreamcli validate-tree: $out"
fi

entry() { sed -n "s/^$1=//p" "$desktop"; }
# One file at most (%f), so that a file manager starts one program for each file it opens;
# with none, from the menu, the user picks the photo (--choose).
[ "$(entry Exec)" = "polymark --choose %f" ] && [ -x "$root/usr/bin/polymark" ] &&
    pass "Exec= starts the installed executable with one file, or none to pick" ||
    fail "Exec= is '$(entry Exec)'"
[ "$(entry MimeType)" = "image/jpeg;" ] && pass "the entry opens JPEG files, and only those" ||
    fail "MimeType= is '$(entry MimeType)'"
# Offered under "Open with", the default of no one: the package installs no list of defaults.
defaults=$(find "$root" -name '*mimeapps.list' -o -name 'defaults.list' | tr '\n' ' ')
[ -z "$defaults" ] && pass "the package makes polymark no one's default" ||
    fail "the package installs defaults: $defaults"
mediatypes=$(python3 - "$metainfo" <<'EOF'
import sys
import xml.etree.ElementTree as tree
print(" ".join(m.text for m in tree.parse(sys.argv[1]).getroot().iter("mediatype")))
EOF
)
[ "$mediatypes" = image/jpeg ] && pass "the metainfo provides the media type image/jpeg" ||
    fail "the metainfo provides the media types '$mediatypes'"
[ "$(entry Icon)" = "$app_id" ] && pass "Icon= is the installed icon's name" ||
    fail "Icon= is '$(entry Icon)', the icons are named $app_id"

# --- The manual page ----------------------------------------------------------------------------

manpage="$root/usr/share/man/man1/polymark.1.gz"
if out=$(lexgrog "$manpage" 2>&1) &&
    [ "$out" = "$manpage: \"polymark - mark a polygon on a photograph\"" ]; then
    pass "lexgrog finds the manual page's NAME line"
else
    fail "lexgrog: $out"
fi
# What man shows, and what groff has to say about the page while formatting it.
rendered=$(MANWIDTH=80 man -l "$manpage" 2>/dev/null) || true
groff_says=$(MANWIDTH=80 man --warnings -l -E UTF-8 -Tutf8 -Z "$manpage" 2>&1 >/dev/null) || true
if [ -n "$groff_says" ]; then
    fail "formatting the manual page: $groff_says"
else
    pass "the manual page formats without a warning"
fi
missing_sections=
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES DIAGNOSTICS "EXIT STATUS"; do
    grep -qx "$section" <<<"$rendered" || missing_sections+=" '$section'"
done
[ -z "$missing_sections" ] && pass "man -l shows every section of the page" ||
    fail "man -l shows no section$missing_sections; it shows: $(head -n 20 <<<"$rendered")"

# --- The copyright file -------------------------------------------------------------------------

# Debian's machine-readable format, carrying the project's licence word for word: the text of the
# stand-alone Expat paragraph (a "." line is an empty one) against LICENSE's text after its
# copyright line.
copyright="$root/usr/share/doc/polymark/copyright"
shipped_license=$(awk 'text && /^ / { print; next } text { exit }
                       prev == "" && /^License: Expat$/ { text = 1 } { prev = $0 }' "$copyright" |
    sed 's/^ //; s/^\.$//')
project_license=$(sed '1,/^Copyright/d' "$license" | sed '/./,$!d')
if [ "$(head -n1 "$copyright")" != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]; then
    fail "the copyright file does not start with the machine-readable format's Format: line"
elif [ "$shipped_license" != "$project_license" ]; then
    fail "the copyright file's licence text is not LICENSE's:"
    diff <(echo "$project_license") <(echo "$shipped_license") >&2 || true
else
    pass "the copyright file is machine-readable and carries LICENSE's text"
fi

# --- One version and one date -------------------------------------------------------------------

# Each read from the file as installed: the package's own field, the changelog's newest entry,
# the metainfo's newest release and the manual page's footer as man shows it. The package has no
# date of its own; the others carry the release date.
zcat "$root/usr/share/doc/polymark/changelog.gz" >"$scratch/changelog"
changelog_field() { dpkg-parsechangelog -l "$scratch/changelog" -S "$1" 2>&1 || true; }
changelog_version=$(changelog_field Version)
changelog_date=$(date --utc --date="@$(changelog_field Timestamp)" +%F 2>&1 || true)
changelog_maintainer=$(changelog_field Maintainer)
read -r metainfo_version metainfo_date < <(python3 - "$metainfo" <<'EOF'
import sys
import xml.etree.ElementTree as ET
release = ET.parse(sys.argv[1]).getroot().find("releases/release")
print("none none" if release is None else f"{release.get('version')} {release.get('date')}")
EOF
) || true
# The footer: "polymark <version>   <date>   POLYMARK(1)".
read -r man_name man_version man_date _ < <(grep -E '^polymark ' <<<"$rendered" | tail -n1) || true
[ "${man_name:-}" = polymark ] || fail "the manual page's footer does not begin with polymark"
disagree=0
agrees() {
    local where=$1 found_version=$2 found_date=${3-$release_date}
    if [ "$found_version" != "$version" ] || [ "$found_date" != "$release_date" ]; then
        fail "the $where says version '$found_version' of '$found_date', the project $version of $release_date"
        disagree=1
    fi
}
agrees "package's Version field" "$(field Version)"
agrees changelog "$changelog_version" "$changelog_date"
agrees metainfo "${metainfo_version:-}" "${metainfo_date:-}"
agrees "manual page" "${man_version:-}" "${man_date:-}"
[ "$disagree" -eq 0 ] && pass "package, changelog, metainfo and manual page all say $version of $release_date"
[ "$changelog_maintainer" = "$maintainer" ] && pass "the changelog is signed by the Maintainer" ||
    fail "the changelog is signed by '$changelog_maintainer', the Maintainer is '$maintainer'"

# --- The installed program on the sample picture ------------------------------------------------

work="$scratch/work"
mkdir -p "$work" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cp "$sample" "$work/Image.jpg"

start_xvfb 800x600

start_background app bash -c 'cd "$1" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$2" "$3"' \
    - "$work" "$scratch/runtime" "$binary"
app_pid=$started_pid
wait_for_form "$scratch/app.log" || die "no window named Form1 came up"
pass "the installed program opened its window on $DISPLAY"

wm_class=$(xprop -id "$window" WM_CLASS | sed 's/.*= //')
if [[ "$wm_class" == *"\"$(entry StartupWMClass)\""* ]]; then
    pass "WM_CLASS $wm_class matches the desktop entry's StartupWMClass"
else
    fail "WM_CLASS is $wm_class, the desktop entry's StartupWMClass $(entry StartupWMClass)"
fi

# Exactly as djpeg decodes it: both decode with libjpeg's accurate integer transform, whose
# every implementation (C or SIMD, whatever the processor has) gives the same pixels.
expect_picture_in_window 30 "$window" || true
if ! kill -0 "$app_pid" 2>/dev/null; then
    fail "the program is no longer running: $(cat "$scratch/app.log")"
fi
expect_no_other_window "$window"

# --- Opened with a file, as a file manager does it --------------------------------------------

# The entry's own command line with the file for %f, in the home folder, which has no
# Image.jpg: a name with spaces and letters beyond ASCII, in a folder of its own.
first_gone() { ! xdotool search --onlyvisible --name '^Form1$' >/dev/null; }
kill "$app_pid" 2>/dev/null || true
wait_until 10 "the first window has gone" first_gone || die "the first program's window stayed"
picture="$scratch/My Photos/Ωμέγα café 東京.jpg"
mkdir -p "$scratch/My Photos" "$scratch/home"
cp "$sample" "$picture"
read -r -a command <<<"$(entry Exec)"
for i in "${!command[@]}"; do
    [ "${command[i]}" = %f ] && command[i]=$picture
done
command[0]="$root/usr/bin/${command[0]}"
start_background opened bash -c 'cd "$1" && shift && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$0" XDG_CONFIG_HOME="$PWD/.config" "$@"' \
    "$scratch/runtime" "$scratch/home" "${command[@]}"
opened_pid=$started_pid
# The window is titled after the photo it opened.
form_title='\.jpg.* polymark$'
wait_for_form "$scratch/opened.log" || die "no window titled after $picture came up"
expect_picture_in_window 30 "$window" || true
kill -0 "$opened_pid" 2>/dev/null ||
    fail "the program opened with a file is no longer running: $(cat "$scratch/opened.log")"
expect_no_other_window "$window"
finish
