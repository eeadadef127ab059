#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, checks its control fields and contents,
# unpacks it and starts the unpacked program under Xvfb until its start window shows.
set -euo pipefail
build=$1 app_id=$2 version=$3 scratch=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=checks.sh
source "$here/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB -B "$scratch/pkg" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
shopt -s nullglob
debs=("$scratch"/pkg/kvetlor_*.deb)
((${#debs[@]} == 1)) || fail "want one kvetlor_*.deb, cpack made: ${debs[*]:-none}"
deb=${debs[0]}
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kvetlor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), want $version"
[[ $(field Section) == education ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<\>]+\ \<[^\<\>\ ]+@[^\<\>\ ]+\>$ ]] ||
    fail "Maintainer is not \"Name <address>\": $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
long=$(field Description | awk 'length > 80')
[[ -z $long ]] || fail "Description lines over 80 columns: $long"
recommends=$(field Recommends)
for p in qt6-translations-l10n qt6-wayland; do
    grep -Eq "(^|, )$p( \(|,|$)" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done

depends=$(field Depends)
echo "Depends: $depends"
for p in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo fonts-liberation fonts-dejavu-core; do
    # Whole package names in the comma-separated list, with or without a version.
    grep -Eq "(^|, )$p( \(|,|$)" <<<"$depends" || fail "Depends lacks $p"
done

# apt-get accepts it with the packages of this release (simulated: nothing is installed).
# --reinstall, since where this version is installed already apt-get would install nothing.
apt-get install -s --reinstall "$deb" >"$scratch/apt.log" 2>&1 ||
    fail "apt-get install -s: $(cat "$scratch/apt.log")"
grep -q '^Inst kvetlor ' "$scratch/apt.log" || fail "apt-get would not install it: $(cat "$scratch/apt.log")"

# Everything under /usr, nothing of the staging folder.
dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/contents"
grep -v '^\./usr/' "$scratch/contents" | grep -vx '\./' && fail "files outside /usr: see $scratch/contents"
grep -q _CPack_Packages "$scratch/contents" && fail "staging paths in the package"

# Lintian reports nothing but the tags the allow-list accepts, with a reason, info ones too.
allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/lintian-allowed" | awk '{print $1}')
# A build made without the hardening flags (a sanitizer build) is no release; its package may
# carry the hardening tags, and nothing else.
grep -qx 'KVETLOR_HARDENING:BOOL=ON' "$build/CMakeCache.txt" ||
    allowed+=$'\nhardening-no-bindnow\nhardening-no-fortify-functions\nhardening-no-relro'

lintian --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1 ||
    grep -Eq '^[EWIPXO]: ' "$scratch/lintian.log" || fail "lintian failed: $(cat "$scratch/lintian.log")"
while read -r line; do
    tag=$(awk '{print $3}' <<<"$line")
    grep -qx -- "$tag" <<<"$allowed" || fail "lintian: $line"
done < <(grep -E '^[EWIPXO]: ' "$scratch/lintian.log")

root=$scratch/root
dpkg-deb -x "$deb" "$root"
check_tree "$root/usr" "$app_id" "$build"
check_man_pages "$root/usr"
check_desktop_path "$root/usr/share/applications/$app_id.desktop" /usr/share/kvetlor/samples

# The menu entry's working folder, here under the unpacked root.
cd "$root/usr/share/kvetlor/samples"
in_own_session "$scratch/session" "$here/start-under-xvfb.sh" "$root/usr/bin/kvetlor" "$scratch"
echo "package $deb: ok"
