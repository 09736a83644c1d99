# Sourced by the test scripts: each step of a script announced, and timed.
#   start_step NAME; ...; end_step NAME
step_started=0
now_ms() { local t=$EPOCHREALTIME; echo $(( ${t%.*} * 1000 + 10#${t#*.} / 1000 )); }
start_step() { step_started=$(now_ms); echo "== $1"; }
end_step() { local ms=$(( $(now_ms) - step_started )); printf "== %s: %d.%03d s\n" "$1" $((ms / 1000)) $((ms % 1000)); }
