# Unbind and bind the device through sysfs while readers of the proc
# entries and the RTC loop. The guest's kernel poisons freed memory
# (slub_debug), so a read that outlives the device record shows up as a
# splat.
. /scenarios/lib.sh

rtc=""
for r in /sys/class/rtc/rtc*; do
	[ "$(cat "$r/name" 2>/dev/null)" = "panelmcu panelmcu" ] && rtc=${r##*/}
done
readers=""
for f in fp_version rtc wakeup_time was_timer_wakeup; do
	(while :; do cat $fp/$f; done) >/dev/null 2>&1 &
	readers="$readers $!"
done
if [ -n "$rtc" ]; then
	(while :; do hwclock -r -f /dev/$rtc; done) >/dev/null 2>&1 &
	readers="$readers $!"
fi
i=0
while [ $i -lt 10 ]; do
	echo panelmcu >$drv/unbind || break
	sleep 0.1
	echo panelmcu >$drv/bind || break
	sleep 0.2
	i=$((i + 1))
done
for p in $readers; do
	kill "$p"
done
wait 2>/dev/null
expect "10 unbind/bind cycles under load" 10 "$i"
check "bound at the end" test -e $drv/panelmcu
expect "link works after the cycles" "1.9" "$(cat $fp/fp_version)"
check "no oops" sh -c "! dmesg | grep -E -q 'Oops|BUG:|Unable to handle|general protection'"
finish
