# Unbind and bind while the microcontroller floods the driver with key and
# infrared frames: the worker dispatches keys while the input device goes
# away and comes back. The guest has two CPUs (and full preemption on 6.1)
# and poisons freed memory, so an event that reaches a freed device shows.
. /scenarios/lib.sh

flood() {
	while :; do
		sim key 1
		sim ir 01 00ff00ff
		sim key 0
	done 2>/dev/null
}
echo 1 >$fp/nec_ir
flood &
f1=$!
flood &
f2=$!
cycles=0
while [ $cycles -lt 20 ]; do
	echo panelmcu >$drv/unbind || break
	echo panelmcu >$drv/bind || break
	# the decoder gate starts closed after each probe
	echo 1 >$fp/nec_ir 2>/dev/null
	cycles=$((cycles + 1))
done
kill $f1 $f2
wait 2>/dev/null
# the flood may have stopped with the key down
sim key 0
sync_link
expect "20 unbind/bind cycles under the flood" 20 "$cycles"
check "bound at the end" test -e $drv/panelmcu
check "link works after the flood" wait_until 10 \
	sh -c "test \"\$(cat $fp/fp_version)\" = 1.9"

# keys and infrared still go through
ev=$(panel_event_dev)
check "event device of the front panel" test -c "$ev"
cat "$ev" >/tmp/flood.ev &
reader=$!
sleep 0.3
sim key 1
sync_link
sim key 0
sync_link
sleep 0.3
kill $reader
wait $reader 2>/dev/null
decode_events /tmp/flood.ev >/tmp/flood.txt
expect "a press and a release after the flood" "1 0 " \
	"$(grep '^1 116 ' /tmp/flood.txt | grep -v ' 2$' | awk '{ print $3 }' |
		tr '\n' ' ')"
sim ir 01 12345678
sync_link
expect "infrared passed on after the flood" "0x12345678" \
	"$(tail -n 1 /proc/fpsim/ir)"
check "no oops" sh -c "! dmesg | grep -E -q 'Oops|BUG:|Unable to handle|general protection'"
finish
