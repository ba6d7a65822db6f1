#!/usr/bin/env bash
# The module graph's rules, checked over the sources (ctest runs this as the
# test "layers"):
# - a module includes headers of itself and of modules below it only, in the
#   total order of KALIDOR_MODULES in the top CMakeLists.txt (host < platform
#   < script < display < picture < codec < transitions < audio < ui < player);
# - a module's kalidor_module(... DEPS ...) lists exactly the modules it
#   includes, in that order;
# - inside the host, display, transitions and audio, a folder includes only
#   itself and folders below it (the orders of HOST_FOLDERS, DISPLAY_FOLDERS,
#   TRANSITIONS_FOLDERS and AUDIO_FOLDERS), and every folder of such a module
#   is in its order;
# - a host folder's own headers (*_internal.h, *_state.h, *_objects.h) are
#   included from nowhere else.
# Prints every breach and exits 1 when there is one.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2

HOST_FOLDERS=(kernel fs shell desktop gdi ddraw audio headless sdl)
DISPLAY_FOLDERS=(low resample palette devices)
TRANSITIONS_FOLDERS=(base span command tile catalogue)
AUDIO_FOLDERS=(decode graph output show)

read -r -a modules < <(sed -n 's/^set(KALIDOR_MODULES \(.*\))$/\1/p' CMakeLists.txt)
if [ "${#modules[@]}" -eq 0 ]; then
    echo "no KALIDOR_MODULES in CMakeLists.txt"
    exit 2
fi

# The position of a word in a list, or -1.
rank_in() {
    local word="$1"
    shift
    local i=0
    for w in "$@"; do
        [ "$w" = "$word" ] && { echo "$i"; return; }
        i=$((i + 1))
    done
    echo -1
}

# "file:included/path" for every quoted include of the sources below a folder.
includes_of() {
    grep -rEo --include='*.h' --include='*.cpp' '^#include "[^"]+"' "$1" | sed 's/#include "\(.*\)"/\1/'
}

breaches=0
breach() {
    echo "$1"
    breaches=$((breaches + 1))
}

for m in "${modules[@]}"; do
    [ -d "src/$m" ] || continue
    own=$(rank_in "$m" "${modules[@]}")
    used=()
    while IFS=: read -r file header; do
        other="${header%%/*}"
        [ "$other" = "$header" ] && continue
        r=$(rank_in "$other" "${modules[@]}")
        [ "$r" -lt 0 ] || [ "$other" = "$m" ] && continue
        if [ "$r" -gt "$own" ]; then
            breach "$file: includes $header of $other, a module above $m"
        fi
        [[ " ${used[*]} " == *" $other "* ]] || used+=("$other")
    done < <(includes_of "src/$m")

    if [ "$m" != host ]; then
        read -r -a deps < <(sed -n 's/.*kalidor_module('"$m"' DEPS \([^)]*\)).*/\1/p' "src/$m/CMakeLists.txt" |
                            sed 's/ LIBS.*//; s/ EXCLUDE.*//')
        wanted=()
        for x in "${modules[@]}"; do
            [[ " ${used[*]} " == *" $x "* ]] && wanted+=("$x")
        done
        if [ "${deps[*]}" != "${wanted[*]}" ]; then
            breach "src/$m/CMakeLists.txt: DEPS ${deps[*]:-(none)}; the sources include ${wanted[*]:-nothing} (in layer order)"
        fi
    fi
done

# Breaches of the folder order inside module $1, whose folders follow in order.
check_folders() {
    local m="$1"
    shift
    local folder own file header sub r
    for folder in "src/$m"/*/; do
        folder="${folder%/}"
        [ "$(rank_in "${folder##*/}" "$@")" -ge 0 ] || breach "$folder: a folder missing from the order of $m's folders"
    done
    for folder in "$@"; do
        [ -d "src/$m/$folder" ] || continue
        own=$(rank_in "$folder" "$@")
        while IFS=: read -r file header; do
            [[ "$header" == "$m"/*/* ]] || continue
            sub="${header#"$m"/}"
            sub="${sub%%/*}"
            [ "$sub" = "$folder" ] && continue
            r=$(rank_in "$sub" "$@")
            if [ "$r" -gt "$own" ]; then
                breach "$file: includes $header of $m/$sub, a folder above $m/$folder"
            fi
        done < <(includes_of "src/$m/$folder")
    done
}
check_folders host "${HOST_FOLDERS[@]}"
check_folders display "${DISPLAY_FOLDERS[@]}"
check_folders transitions "${TRANSITIONS_FOLDERS[@]}"
check_folders audio "${AUDIO_FOLDERS[@]}"

while IFS=: read -r file header; do
    case "$header" in
    host/*/*_internal.h | host/*/*_state.h | host/*/*_objects.h) ;;
    *) continue ;;
    esac
    owner="${header#host/}"
    owner="src/host/${owner%%/*}/"
    [[ "$file" == "$owner"* ]] || breach "$file: includes $header, a header of ${owner%/} alone"
done < <(includes_of src; includes_of tests; includes_of bench; includes_of fuzz; includes_of tools)

if [ "$breaches" -gt 0 ]; then
    echo "$breaches breaches of the module layers"
    exit 1
fi
echo "module layers hold (${modules[*]})"
