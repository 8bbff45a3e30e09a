#!/bin/bash
# Held keys and repeated presses in a real terminal, as a player makes them:
# the melody creator of BIN (default build/brzdekomat) in TERMINAL (xterm,
# xfce4-terminal or kitty) under Xvfb, keyboard repeat after 500 ms, 30 a
# second; keys pressed through XTEST (xdotool).
#   bench/held_keys/measure.sh TERMINAL hold N    # N keys held 2 s each
#   bench/held_keys/measure.sh TERMINAL tempo N   # N presses of one key, 500 +- 20 ms apart
# Prints the saved song's notes per sound and the attacks heard in OpenAL
# Soft's wave output (bench/held_keys/attacks.py). Needs xvfb, x11-xserver-utils,
# xdotool and the terminal; DISPLAY number DISP (default 77) must be free.
# XDOTOOL_LAG (ms, default 25): what each xdotool key step adds to a sleep.
set -u
term=$1 mode=$2 tries=$3
here=$(cd "$(dirname "$0")" && pwd)
bin=${BIN:-$here/../../build/brzdekomat}
lag=${XDOTOOL_LAG:-25}
work=$(mktemp -d /tmp/held-keys-XXXXXX)
export DISPLAY=:${DISP:-77}
Xvfb "$DISPLAY" -ardelay 500 -arinterval 33 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1.5
xset r rate 500 30
mkdir -p "$work/home"
printf '[general]\nperiod_size = 256\nfrequency = 48000\nchannels = stereo\n[wave]\nfile = %s\n' \
    "$work/out.wav" >"$work/alsoft.conf"
cat >"$work/run.sh" <<EOS
#!/bin/sh
cd "$work" && HOME="$work/home" ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf" exec "$bin" --demo
EOS
chmod +x "$work/run.sh"
case $term in
xterm) xterm -geometry 100x40+0+0 -e "$work/run.sh" & ;;
xfce4-terminal) dbus-run-session -- xfce4-terminal --disable-server --geometry 100x40+0+0 \
    -x "$work/run.sh" >/dev/null 2>&1 & ;;
kitty) kitty "$work/run.sh" >/dev/null 2>&1 & ;;
*) echo "unknown terminal $term" >&2; kill $xpid; exit 2 ;;
esac
tpid=$!
sleep 4
xdotool mousemove 200 200 # no window manager: the window under the pointer has the keys
sleep 0.5
xdotool type "4"; xdotool key Return; sleep 1.5 # the melody creator
xdotool key space; sleep 4                      # its sounds load
xdotool key space; sleep 1.5                    # recording
keys=(a s d f g h j k l)
if [ "$mode" = hold ]; then
    for ((i = 0; i < tries; ++i)); do
        k=${keys[i % 9]}
        xdotool keydown "$k" sleep 2 keyup "$k" sleep 1
    done
else
    args=()
    for ((i = 0; i < tries; ++i)); do
        off=$((RANDOM % 41 - 20))
        args+=(keydown a sleep 0.1 keyup a sleep "$(printf '0.%03d' $((400 - lag + off)))")
        echo $((500 + off)) >>"$work/pressed"
    done
    xdotool "${args[@]}"
    sleep 1
fi
xdotool key Escape; sleep 1.5
for answer in wynik t 2026; do
    xdotool type --delay 100 "$answer"; xdotool key Return; sleep 0.7
done
sleep 1
xdotool key space; sleep 1
xdotool type "0"; xdotool key Return; sleep 2
kill $tpid 2>/dev/null
sleep 0.5
kill $xpid
wait 2>/dev/null
song=$work/home/.local/share/brzdekomat/demo/wynik.tsf
[ -f "$song" ] || { echo "no song saved; see $work"; exit 1; }
tr -s ' ' '\n' <"$song" | tail -n +4 | paste - - >"$work/notes"
awk '{print $1}' "$work/notes" | sort | uniq -c | tr -s ' \n' ' ;'
echo
echo "notes recorded: $(wc -l <"$work/notes") ($work)"
if [ "$mode" = tempo ]; then
    # Recorded pauses against the gaps pressed (the last note's pause runs to Esc).
    head -n -1 "$work/notes" | awk '{print $2}' | paste - <(head -n -1 "$work/pressed") |
        awk '{d = $1 - $2; if (NR == 1 || d < lo) lo = d; if (NR == 1 || d > hi) hi = d}
             END {print "recorded pause - pressed gap: " lo ".." hi " ms"}'
fi
python3 "$here/attacks.py" "$work/out.wav"
