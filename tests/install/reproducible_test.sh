#!/usr/bin/env bash
# Builds the packages a second time, from a copy of the sources in another folder, into another
# build folder, later, under another umask and time zone, and checks that they are byte for
# byte the packages of the build under test; on a difference it prints diffoscope's account of
# it. Then checks of the second packages what makes them so: every member dated
# SOURCE_DATE_EPOCH, owned by root, rw-r--r-- or rwxr-xr-x; every PE file stamped with it; no
# folder of either build, nor of the Windows toolchain, named in any file; SHA256SUMS that
# sha256sum -c accepts.
#
#   reproducible_test.sh --kind deb|windows --source DIR --build DIR --cpack CPACK
#                        --release-date YYYY-MM-DD [--packages DIR] [--keep DIR]
# With --kind windows the build's own packages are taken from --packages (made by cpack there);
# the Debian package is made here from --build.
set -euo pipefail
source "$(dirname "$0")/../support/display-test.sh"
take_options "kind source build cpack release-date packages keep" "$@"
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The time both builds take: the commit's, as the packaging takes it by default (or the
# release day's, for sources without git); the copy has no git history, so it is given the
# same time explicitly.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    epoch=$SOURCE_DATE_EPOCH
elif [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ]; then
    epoch=$(git -C "$source" log -1 --format=%ct)
else
    epoch=$(date --utc --date="$release_date" +%s)
fi
echo "packages dated $(date --utc --date="@$epoch" +%FT%TZ) ($epoch)"

first=$scratch/first
second=$scratch/second
mkdir -p "$first" "$second"
if [ "$kind" = deb ]; then
    (umask 022 && TZ=UTC "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$first") \
        >"$scratch/first-cpack.log" 2>&1 || {
        cat "$scratch/first-cpack.log" >&2
        die "cpack could not make the first package"
    }
    names=("$(cd "$first" && ls ./*.deb | sed 's|^\./||')")
else
    names=()
    for f in "$packages"/*.zip "$packages"/*.exe; do
        [ -f "$f" ] || die "no package in $packages: cpack makes them there first"
        cp "$f" "$first/"
        names+=("$(basename "$f")")
    done
fi

# The copy: what git tracks and what it would (not what it ignores: no build folder), into a
# folder of another name and depth.
copy=$scratch/elsewhere/a-second-checkout/polymark
mkdir -p "$copy"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -C "$copy" -xf -
else
    tar -C "$source" --exclude='./build*' -cf - . | tar -C "$copy" -xf -
fi
rebuilt=$scratch/elsewhere/rebuilt

# The first build's own settings (its type, flags and every option of ours, sanitizers and
# maintainer included), without its tests.
options=(-G "$(cache_value CMAKE_GENERATOR)")
for name in CMAKE_BUILD_TYPE CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS \
    $(sed -n 's/^\(POLYMARK_[A-Z_]*\):\(BOOL\|STRING\)=.*/\1/p' "$build/CMakeCache.txt"); do
    [ "$name" = POLYMARK_TESTS ] || options+=("-D$name=$(cache_value "$name")")
done
options+=(-DPOLYMARK_TESTS=OFF)
if [ "$kind" = windows ]; then
    windows_prefix=$(cache_value POLYMARK_WINDOWS_PREFIX)
    options+=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/windows-x86_64.cmake"
              -DPOLYMARK_WINDOWS_PREFIX="$windows_prefix")
fi
start=$SECONDS
if ! (
    umask 077
    export TZ=Pacific/Chatham SOURCE_DATE_EPOCH=$epoch
    cmake -S "$copy" -B "$rebuilt" "${options[@]}" &&
        cmake --build "$rebuilt" --parallel "$jobs" &&
        if [ "$kind" = deb ]; then
            "$cpack" --config "$rebuilt/CPackConfig.cmake" -G DEB -B "$second"
        else
            "$cpack" --config "$rebuilt/CPackConfig.cmake" -B "$second"
        fi
) >"$scratch/second-build.log" 2>&1; then
    tail -n 40 "$scratch/second-build.log" >&2
    die "the second build failed"
fi
echo "the second build and its packages took $((SECONDS - start)) s"

# --- The same bytes -----------------------------------------------------------------------------

for name in "${names[@]}"; do
    a=$(sha256sum "$first/$name" | cut -d' ' -f1)
    b=$(sha256sum "$second/$name" 2>/dev/null | cut -d' ' -f1 || true)
    echo "  $a  first/$name"
    echo "  ${b:-(none)}  second/$name"
    if [ "$a" = "$b" ]; then
        pass "$name is the same, byte for byte, from both builds"
    else
        fail "$name differs between the two builds; diffoscope says:"
        report=$scratch/diffoscope-$name.txt
        timeout 600 diffoscope --no-progress --text "$report" "$first/$name" "$second/$name" \
            >/dev/null 2>&1 || true
        head -n 150 "$report" >&2
        if [ -n "${keep:-}" ]; then
            mkdir -p "$keep" && cp "$report" "$keep/"
            echo "(the whole account: $keep/$(basename "$report"))" >&2
        fi
    fi
done

# --- What makes them so, in the second packages -------------------------------------------------

unpacked=$scratch/unpacked
mkdir -p "$unpacked"
want_date=$(TZ=UTC date --date="@$epoch" '+%F %T')
if [ "$kind" = deb ]; then
    deb=$second/${names[0]}
    bad=$(TZ=UTC LC_ALL=C ar tv "$deb" |
        awk -v d="$(TZ=UTC LC_ALL=C date --date="@$epoch" '+%b %-d %H:%M %Y')" \
            '!($1 == "rw-r--r--" && $2 == "0/0" && $4 " " $5 " " $6 " " $7 == d)')
    [ -z "$bad" ] && pass "the .deb's ar members are rw-r--r-- 0/0 of $want_date UTC" ||
        fail "ar members not so: $bad"
    for member in ctrl fsys; do
        listing=$(dpkg-deb --$member-tarfile "$deb" | TZ=UTC tar -tv --full-time --numeric-owner -f -)
        bad=$(awk -v d="$want_date" '!($1 ~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ && $2 == "0/0" && $4 " " $5 == d)' <<<"$listing")
        [ -z "$bad" ] && pass "every $member tar member is root's, rw-r--r-- or rwxr-xr-x, of $want_date UTC" ||
            fail "$member tar members not so: $bad"
    done
    dpkg-deb -x "$deb" "$unpacked"
    # The Debian package build leaves SHA256SUMS beside the package.
    if [ -f "$second/SHA256SUMS" ] && [ "$(awk '{ print $2 }' "$second/SHA256SUMS")" = "${names[0]}" ] &&
        (cd "$second" && sha256sum --check --strict SHA256SUMS); then
        pass "SHA256SUMS beside the package checks with sha256sum -c"
    else
        fail "no SHA256SUMS beside the package that sha256sum -c accepts: $(cat "$second/SHA256SUMS" 2>&1)"
    fi
else
    zip=$(ls "$second"/*.zip)
    (cd "$unpacked" && unzip -q "$zip")
    bad=$(python3 - "$zip" "$epoch" <<'EOF'
import sys, time, zipfile
archive, epoch = zipfile.ZipFile(sys.argv[1]), int(sys.argv[2])
want = time.gmtime(epoch - epoch % 2)[:6]
names = [i.filename for i in archive.infolist()]
if names != sorted(names):
    print("the entries are not in the order of their names")
for i in archive.infolist():
    mode = i.external_attr >> 16 & 0o777
    if i.date_time != want or mode not in (0o644, 0o755):
        print(f"{i.filename}: {i.date_time} {oct(mode)}")
EOF
)
    [ -z "$bad" ] && pass "the zip's entries are in order, rw-r--r-- or rwxr-xr-x, of $want_date UTC" ||
        fail "zip entries not so: $bad"
    stamps=$(find "$unpacked" -type f \( -iname '*.exe' -o -iname '*.dll' \) | LC_ALL=C sort |
        while read -r pe; do
            stamp=$(x86_64-w64-mingw32-objdump -p "$pe" | sed -n 's/^Time\/Date\s*//p' | head -n1)
            [ "$(date --utc --date="$stamp" +%s 2>/dev/null)" = "$epoch" ] || echo "${pe#"$unpacked"/}: $stamp"
        done)
    [ -z "$stamps" ] && pass "every .exe and .dll in the zip is stamped $want_date UTC" ||
        fail "PE time stamps not SOURCE_DATE_EPOCH: $stamps"
    # scripts/windows leaves SHA256SUMS beside the packages, with this step.
    "$source/scripts/lib/write-sha256sums" "$second"
    listed=$(awk '{ print $2 }' "$second/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
    if [ "$listed" = "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort | tr '\n' ' ')" ] &&
        (cd "$second" && sha256sum --check --strict SHA256SUMS); then
        pass "SHA256SUMS lists both packages and checks with sha256sum -c"
    else
        fail "SHA256SUMS is not as sha256sum -c wants it: $(cat "$second/SHA256SUMS")"
    fi
fi

# No folder of the build machine in what ships: a file naming one would differ on another
# machine, where the folders differ.
folders=("$(cd "$source" && pwd -P)" "$(cd "$build" && pwd -P)" "$copy" "$rebuilt")
if [ "$kind" = windows ]; then
    # The toolchain's own folder, where Qt was built.
    folders+=("$(dirname "$(cd "$windows_prefix" && pwd -P)")")
fi
named=$(for f in "${folders[@]}"; do
    grep -rlF -- "$f" "$unpacked" | sed "s|^$unpacked/|  |; s|\$| names $f|" || true
done)
[ -z "$named" ] && pass "no file in the package names a folder of either build or of the toolchain" ||
    fail "files that name a build machine's folder:"$'\n'"$named"
finish
