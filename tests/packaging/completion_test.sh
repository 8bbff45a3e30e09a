#!/bin/bash
# The bash completions of packaging/completions, through bash-completion's own
# helpers, on a directory of files of every kind the programs take.
# Usage: completion_test.sh COMPLETIONS_DIR
set -u
bc=/usr/share/bash-completion/bash_completion
[[ -r $bc ]] || { echo "bash-completion is not installed (tools/install-deps installs it)"; exit 1; }
# shellcheck source=/dev/null # bash-completion's own, not of this tree
. "$bc"
# shellcheck source=packaging/completions/brzdekomat
. "$1/brzdekomat"
# shellcheck source=packaging/completions/brzdekomat-render
. "$1/brzdekomat-render"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" && mkdir songs && touch a.tsf b.wav c.FLAC d.aiff e.ogg f.opus g.txt h.mp3 i.mid Keys.tdf

# Completes LINE (the cursor at its end) as bash would; prints the candidates
# sorted, on one line.
complete_line() {
    local line=$1 func
    COMP_LINE=$line COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    func=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$func" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs echo
}

# command line | expected candidates
cases=(
    "brzdekomat |--demo --help --version"
    "brzdekomat --d|--demo"
    "brzdekomat --demo |"
    "brzdekomat-render --|--format --help --instrument --max-length --measure --program --rate --skip --version --volume --year"
    "brzdekomat-render --m|--max-length --measure"
    "brzdekomat-render --format |aiff flac mid ogg opus tsf wav"
    "brzdekomat-render --format=o|ogg opus"
    "brzdekomat-render --format flac a.tsf |b.wav c.FLAC d.aiff e.ogg f.opus i.mid songs"
    "brzdekomat-render --max-length 2|24:00:00"
    "brzdekomat-render --max-length 1:00:00 |a.tsf i.mid songs"
    "brzdekomat-render --v|--version --volume"
    "brzdekomat-render |a.tsf i.mid songs"
    "brzdekomat-render a.tsf |b.wav c.FLAC d.aiff e.ogg f.opus i.mid songs"
    "brzdekomat-render --volume 8 a.tsf |b.wav c.FLAC d.aiff e.ogg f.opus i.mid songs"
    "brzdekomat-render --rate 44100 --volume 8 |a.tsf i.mid songs"
    "brzdekomat-render i.mid |a.tsf songs"
    "brzdekomat-render --skip --year 2020 i.mid |a.tsf songs"
    "brzdekomat-render --measure |Keys.tdf songs"
    "brzdekomat-render --measure --instrument Chor |Keys.tdf songs"
    "brzdekomat-render --measure Keys.tdf |"
    "brzdekomat-render a.tsf b.wav |"
    "brzdekomat-render --rate 4|44100 48000"
    "brzdekomat-render --rate=1|11025 12000 16000 176400 192000"
    "brzdekomat-render --volume 1|1 10"
    "brzdekomat-render --help |"
)
failed=0
for c in "${cases[@]}"; do
    line=${c%%|*} want=${c#*|}
    got=$(complete_line "$line")
    if [[ $got != "$want" ]]; then
        echo "'$line': got '$got', want '$want'"
        failed=1
    fi
done
exit $failed
