# The front-panel power key as input events read from /dev/input/eventN:
# press, a repeated press while held, release.
. /scenarios/lib.sh

ev=$(panel_event_dev)
check "event device of the front panel" test -c "$ev"
cat "$ev" >/tmp/key.ev &
reader=$!
sleep 0.3
sim key 1
sync_link
sim key 1
sync_link
# held long enough for the input core's autorepeat (250 ms)
sleep 0.4
sim key 0
sync_link
sleep 0.3
kill $reader
wait $reader 2>/dev/null
decode_events /tmp/key.ev >/tmp/key.txt
# Autorepeat (value 2) may come in between, depending on timing.
keys=$(grep '^1 116 ' /tmp/key.txt | grep -v ' 2$' | awk '{ print $3 }' |
	tr '\n' ' ')
expect "KEY_POWER press, then release (the repeated press adds nothing)" \
	"1 0 " "$keys"
# (the input core's autorepeat reports carry SYN_REPORT value 1)
expect "every key event followed by a report" \
	"$(grep -c '^1 ' /tmp/key.txt)" "$(grep -c '^0 0 ' /tmp/key.txt)"
expect "no other key" "" "$(grep '^1 ' /tmp/key.txt | grep -v '^1 116 ')"
sim clear
finish
