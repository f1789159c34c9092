#!/usr/bin/env bash
# Authenticode signing of the Windows packages, as ./scripts/windows does it
# (scripts/lib/sign-windows), with throwaway certificates made here by openssl and a time-stamp
# server on this machine:
# - a certificate that cannot sign (wrong password, no such file, not PKCS#12, not made for code
#   signing...) stops it before anything is signed, naming the cause, and leaves no package;
#   so does a time-stamp server that fails half-way;
# - without a certificate it says so in one line and makes unsigned packages;
# - with one, polymark.exe (in the zip and in the installer), the uninstaller in the installer
#   and the installer carry a valid SHA-256 signature of that certificate, time-stamped, that a
#   changed byte breaks; with the signatures removed every file is the unsigned build's;
# - the signed installer installs and uninstalls silently under Wine, the installed program
#   and uninstaller signed.
set -euo pipefail

source "$(dirname "$0")/../support/display-test.sh"
take_options "build sign version vendor sample wine-run prefix=wine_prefix keep" "$@"
here=$(cd "$(dirname "$0")" && pwd)
name=polymark-$version-windows-x86_64
osslsigncode=${POLYMARK_OSSLSIGNCODE:-osslsigncode}
# Both runs stamp their files alike, so that what signing leaves alone can be compared.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -d 2026-01-01 +%s)}

# --- Throwaway certificates ---------------------------------------------------------------------

certs=$scratch/certs
mkdir -p "$certs"
# A self-signed certificate with the key usages given, into NAME.pem, NAME.key and NAME.p12
# (whose password is in password.txt).
make_certificate() {
    local file=$1 subject=$2
    shift 2
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$subject" \
        -keyout "$certs/$file.key" -out "$certs/$file.pem" "$@" 2>/dev/null
    openssl pkcs12 -export -inkey "$certs/$file.key" -in "$certs/$file.pem" \
        -passout "file:$certs/password.txt" -out "$certs/$file.p12"
}
echo 'correct horse battery staple' >"$certs/password.txt"
echo 'not the password' >"$certs/wrong-password.txt"
make_certificate signer "polymark test signer" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature"
make_certificate server "polymark test web server" \
    -addext "extendedKeyUsage=serverAuth" -addext "keyUsage=critical,digitalSignature,keyEncipherment"
make_certificate tsa "polymark test time stamps" \
    -addext "extendedKeyUsage=critical,timeStamping" -addext "keyUsage=critical,digitalSignature"
# Trusted here, and nowhere else: the signer and the time-stamp server.
trusted=$certs/trusted.pem
cat "$certs/signer.pem" "$certs/tsa.pem" >"$trusted"

cat >"$certs/ts.cnf" <<EOF
[ tsa ]
default_tsa = polymark_test
[ polymark_test ]
serial = $certs/tsa-serial
signer_cert = $certs/tsa.pem
signer_key = $certs/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >"$certs/tsa-serial"
stamps=$scratch/time-stamps.log
: >"$stamps"
start_background tsa python3 "$here/timestamp_server.py" --config "$certs/ts.cnf" \
    --port-file "$scratch/tsa.port" --log "$stamps"
tsa_pid=$started_pid
tsa_listens() {
    [ -s "$scratch/tsa.port" ] && return 0
    still_running "$tsa_pid" || return
    echo "the server runs but has written no port"
    return 1
}
wait_until 20 "the time-stamp server listens" tsa_listens ||
    die "no time-stamp server: $(cat "$scratch/tsa.log")"
tsa_url=http://127.0.0.1:$(cat "$scratch/tsa.port")/

# --- Runs of sign-windows -----------------------------------------------------------------------

# Makes the packages into $scratch/$1 with the environment given, its output in $scratch/$1.log;
# an older package waits there, which no failed run may leave. Returns its status.
make_packages() {
    local run=$1
    shift
    mkdir -p "$scratch/$run"
    echo stale >"$scratch/$run/$name.exe"
    env -u POLYMARK_SIGN_PKCS12 -u POLYMARK_SIGN_PASSWORD -u POLYMARK_SIGN_PASSWORD_FILE \
        -u POLYMARK_SIGN_TIMESTAMP_URL -u POLYMARK_SIGN_SESSION "$@" \
        "$sign" cpack "$build" "$scratch/$run" >"$scratch/$run.log" 2>&1
}
# sign-windows' own lines, without cpack's.
said() { grep '^windows: ' "$scratch/$1.log" || true; }

good=(POLYMARK_SIGN_PKCS12="$certs/signer.p12" POLYMARK_SIGN_PASSWORD_FILE="$certs/password.txt")
unreadable=$certs/unreadable.p12
cp "$certs/signer.p12" "$unreadable"
chmod 000 "$unreadable"
# name | environment | what the message must say
failures_table=(
    "wrong password in the file|${good[0]} POLYMARK_SIGN_PASSWORD_FILE=$certs/wrong-password.txt|wrong password for the certificate file"
    "wrong password in the variable|${good[0]} POLYMARK_SIGN_PASSWORD=wrong|wrong password for the certificate file"
    "no password|${good[0]}|no password for"
    "unreadable password file|${good[0]} POLYMARK_SIGN_PASSWORD_FILE=$certs/none.txt|the password file POLYMARK_SIGN_PASSWORD_FILE=$certs/none.txt is not a readable file"
    "no such certificate file|POLYMARK_SIGN_PKCS12=$certs/none.p12 ${good[1]}|$certs/none.p12 does not exist"
    "a folder for the certificate file|POLYMARK_SIGN_PKCS12=$certs ${good[1]}|POLYMARK_SIGN_PKCS12=$certs is not a file"
    "a PEM certificate, not PKCS#12|POLYMARK_SIGN_PKCS12=$certs/signer.pem ${good[1]}|is not a PKCS#12 file"
    "a certificate for web servers|POLYMARK_SIGN_PKCS12=$certs/server.p12 ${good[1]}|\"CN = polymark test web server\" is not made for code signing"
    "a time-stamp server that is no URL|${good[*]} POLYMARK_SIGN_TIMESTAMP_URL=127.0.0.1|is no http:// or https:// address"
)
# Root reads a file whatever its mode.
if [ "$(id -u)" -ne 0 ]; then
    failures_table+=("unreadable certificate file|POLYMARK_SIGN_PKCS12=$unreadable ${good[1]}|$unreadable is not readable")
else
    echo "(as root every file is readable: the unreadable certificate file is not tried)"
fi
i=0
for row in "${failures_table[@]}"; do
    IFS='|' read -r case environment expected <<<"$row"
    i=$((i + 1))
    run=refused-$i
    read -r -a variables <<<"$environment"
    status=0
    make_packages "$run" "${variables[@]}" || status=$?
    if [ "$status" -eq 0 ]; then
        fail "$case: made the packages: $(said "$run")"
    elif ! grep -qF -- "$expected" "$scratch/$run.log"; then
        fail "$case: stopped, but without saying \"$expected\": $(said "$run")"
    elif grep -q '^windows: signed\|CPack: Create package' "$scratch/$run.log"; then
        fail "$case: stopped only after it had begun packing or signing: $(said "$run")"
    elif [ -e "$scratch/$run" ] || [ -e "$scratch/$run.partial" ]; then
        fail "$case: stopped, but left $(ls -d "$scratch/$run" "$scratch/$run.partial" 2>/dev/null | tr '\n' ' ')"
    else
        pass "$case: stops before packing: $(said "$run" | tail -n 1)"
    fi
done

# A failure half-way, once polymark.exe is signed: the time-stamp server is down.
status=0
make_packages broken-tsa "${good[@]}" POLYMARK_SIGN_TIMESTAMP_URL="${tsa_url}broken" || status=$?
if [ "$status" -eq 0 ]; then
    fail "with the time-stamp server down, the packages were made"
elif [ -e "$scratch/broken-tsa" ] || [ -e "$scratch/broken-tsa.partial" ]; then
    fail "with the time-stamp server down, it stopped but left $(ls -d "$scratch/broken-tsa" "$scratch/broken-tsa.partial" 2>/dev/null | tr '\n' ' ')"
else
    grep -q 'could not sign polymark.exe' "$scratch/broken-tsa.log" &&
        pass "with the time-stamp server down, it stops, saying so, and leaves no package: $(said broken-tsa | tail -n 1)" ||
        fail "with the time-stamp server down, it stopped without naming the file: $(said broken-tsa)"
fi

# --- Unsigned, then signed ----------------------------------------------------------------------

make_packages unsigned || die "without a certificate, no packages: $(tail -n 20 "$scratch/unsigned.log")"
[ "$(said unsigned)" = "windows: no certificate given (POLYMARK_SIGN_PKCS12): the packages are unsigned" ] &&
    pass "without a certificate it says so in one line: $(said unsigned)" ||
    fail "without a certificate it said: $(said unsigned)"
make_packages signed "${good[@]}" POLYMARK_SIGN_TIMESTAMP_URL="$tsa_url" ||
    die "the signed packages were not made: $(tail -n 20 "$scratch/signed.log")"
pass "signed packages made: $(said signed | tr '\n' ' ')"
for run in unsigned signed; do
    [ "$(cd "$scratch/$run" && ls)" = "$(printf '%s\n' "$name.exe" "$name.zip")" ] ||
        fail "the $run run left $(cd "$scratch/$run" && ls | tr '\n' ' ') in its packages folder"
done

unpack() {
    mkdir -p "$2"
    7zz x -y -bso0 -bsp0 -o"$2" "$1" >/dev/null || die "7zz cannot unpack $1"
}
for run in unsigned signed; do
    unpack "$scratch/$run/$name.zip" "$scratch/look/$run-zip"
    unpack "$scratch/$run/$name.exe" "$scratch/look/$run-installer"
done
signed_zip=$scratch/look/signed-zip/$name
signed_installer=$scratch/look/signed-installer

# Every signature there, valid for the test's certificate, SHA-256, and time-stamped.
declare -A signed_files=(
    ["polymark.exe in the zip"]=$signed_zip/polymark.exe
    ["polymark.exe in the installer"]=$signed_installer/polymark.exe
    ["the uninstaller in the installer"]=$signed_installer/Uninstall.exe
    ["the installer"]=$scratch/signed/$name.exe
)
for what in "${!signed_files[@]}"; do
    file=${signed_files[$what]}
    report=$("$osslsigncode" verify -CAfile "$trusted" -TSA-CAfile "$trusted" -in "$file" 2>&1) &&
        status=0 || status=$?
    if [ "$status" -ne 0 ] || ! grep -q '^Signature verification: ok' <<<"$report"; then
        fail "$what: the signature does not verify: $(grep -i 'error\|fail\|mismatch\|no signature' <<<"$report" | head -n 3 | tr '\n' ' ')"
    elif ! grep -q '^Message digest algorithm *: *SHA256' <<<"$report"; then
        fail "$what: not signed with SHA-256: $(grep 'digest algorithm' <<<"$report" | head -n 1)"
    elif ! grep -q 'Subject: /CN=polymark test signer' <<<"$report"; then
        fail "$what: signed by someone else: $(grep 'Subject:' <<<"$report" | head -n 1)"
    elif ! grep -q '^Timestamp Server Signature verification: ok' <<<"$report"; then
        fail "$what: no time stamp: $(grep -i 'timestamp' <<<"$report" | head -n 2 | tr '\n' ' ')"
    else
        pass "$what: signed by the test's certificate, SHA-256, time-stamped, valid"
    fi
done
[ "$(wc -l <"$stamps")" -ge 3 ] &&
    pass "the time-stamp server gave $(wc -l <"$stamps") time stamps" ||
    fail "the time-stamp server gave only $(wc -l <"$stamps") time stamps, for three files"

# A changed byte, in the program's code and in the installer's data, breaks the signature.
flip_byte() {
    python3 - "$1" "$2" <<'EOF'
import sys
path, offset = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(offset)
    byte = f.read(1)
    f.seek(offset)
    f.write(bytes([byte[0] ^ 0x01]))
EOF
}
for what in "polymark.exe in the zip" "the installer"; do
    changed=$scratch/changed.exe
    cp "${signed_files[$what]}" "$changed"
    flip_byte "$changed" $(($(stat -c %s "$changed") / 2))
    report=$("$osslsigncode" verify -CAfile "$trusted" -TSA-CAfile "$trusted" -in "$changed" 2>&1) &&
        status=0 || status=$?
    [ "$status" -ne 0 ] && grep -q 'MISMATCH' <<<"$report" &&
        pass "$what with one byte changed: the signature no longer verifies (digest mismatch)" ||
        fail "$what with one byte changed still verifies (status $status)"
done

# --- What signing leaves alone ------------------------------------------------------------------

# With its signature removed, a signed file is the unsigned build's, byte for byte; every other
# file of a package is the same as it is.
compare_package() {
    local package=$1 signed=$2 unsigned=$3 file relative relative_own differ=()
    local -a signed_names=()
    while IFS= read -r file; do
        relative=${file#"$unsigned"/}
        if [ ! -f "$signed/$relative" ]; then
            differ+=("$relative (missing)")
        elif [ "$relative" = polymark.spdx.json ]; then
            # It lists the checksums of the files as they ship, so the signed ones' differ. An
            # installer unpacked holds its own files too: its plugins and its uninstaller.
            local -a own=()
            while IFS= read -r relative_own; do
                own+=(--ignore "$relative_own")
            done < <(cd "$signed" && find . -type f \( -path './$PLUGINSDIR/*' -o -name Uninstall.exe \) |
                sed 's|^\./||')
            python3 "$(dirname "$0")/spdx_check.py" --root "$signed" --document "$relative" \
                --program "polymark=$version:MIT:polymark.exe" "${own[@]}" >"$scratch/spdx.log" 2>&1 ||
                differ+=("$relative (not the signed files' checksums: $(grep -m 3 '^FAIL' "$scratch/spdx.log" | tr '\n' ' '))")
        elif { "$osslsigncode" verify -in "$signed/$relative" 2>/dev/null || true; } |
            grep -q '^Current message digest'; then
            "$osslsigncode" remove-signature -in "$signed/$relative" -out "$scratch/removed" >/dev/null 2>&1 ||
                differ+=("$relative (the signature cannot be removed)")
            cmp -s "$scratch/removed" "$file" || differ+=("$relative (after remove-signature)")
            signed_names+=("$relative")
            rm -f "$scratch/removed"
        else
            cmp -s "$signed/$relative" "$file" || differ+=("$relative")
        fi
        [ "$(stat -c %a "$signed/$relative" 2>/dev/null)" = "$(stat -c %a "$file")" ] ||
            differ+=("$relative (its mode)")
    done < <(find "$unsigned" -type f | sort)
    if [ ${#differ[@]} -eq 0 ]; then
        pass "$package: every file is the unsigned build's; ${signed_names[*]} once its signature is removed"
    else
        fail "$package: differs from the unsigned build in ${differ[*]}"
    fi
}
compare_package "the zip" "$signed_zip" "$scratch/look/unsigned-zip/$name"
compare_package "the installer's files" "$signed_installer" "$scratch/look/unsigned-installer"

# --- The signed installer, under Wine -----------------------------------------------------------

if bash "$here/windows_installer_test.sh" --installer "$scratch/signed/$name.exe" \
    --version "$version" --vendor "$vendor" --sample "$sample" --wine-run "$wine_run" \
    --prefix "$wine_prefix" --signed-by "$trusted" ${keep:+--keep "$keep/installer"} \
    >"$scratch/installer-test.log" 2>&1; then
    pass "the signed installer installs, its program starts and shows the picture, and it uninstalls, silently: $(grep -c '^ok:' "$scratch/installer-test.log") checks"
else
    fail "the signed installer under Wine: $(grep '^FAIL' "$scratch/installer-test.log" | tr '\n' ' ')"
    cat "$scratch/installer-test.log" >&2
fi
finish
