# Helpers shared by the scenarios; each scenario starts with
#   . /scenarios/lib.sh
# and ends with "finish", which prints the line the harness checks.
fp=/proc/fp
ctl=/proc/fpsim/control
drv=/sys/bus/platform/drivers/panelmcu
passed=0
failed=0

ok() { passed=$((passed + 1)); echo "ok: $*"; }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }
# check DESCRIPTION COMMAND...: the command's status decides.
check() {
	desc=$1
	shift
	if "$@" >/tmp/check.out 2>&1; then
		ok "$desc"
	else
		bad "$desc: $(head -c 300 /tmp/check.out | tr '\n' ' ')"
	fi
}
# expect DESCRIPTION EXPECTED ACTUAL
expect() {
	if [ "$2" = "$3" ]; then
		ok "$1"
	else
		bad "$1: expected '$2', got '$3'"
	fi
}
finish() { echo "$passed passed, $failed failed"; }

# sim COMMAND...: one command to fpsim (see README).
sim() { echo "$*" >$ctl; }
# The frames fpsim received since the last "sim clear", one per line.
frames() { cat /proc/fpsim/frames; }
# frames_of CODE: only those with this command code (two hex digits).
frames_of() { frames | grep "^7f $1 " || true; }
count_of() { frames_of "$1" | grep -c . || true; }
# mkframe CODE BYTE...: a frame as fpsim lists it, checksums included.
mkframe() {
	cmd=$((0x$1))
	shift
	n=$#
	s1=$(((cmd) & 255))
	s2=$s1
	out="7f $(printf '%02x %02x' "$cmd" "$n")"
	s1=$(((s1 + n) & 255))
	s2=$(((s2 + s1) & 255))
	for b in "$@"; do
		out="$out $b"
		s1=$(((s1 + 0x$b) & 255))
		s2=$(((s2 + s1) & 255))
	done
	echo "$out $(printf '%02x %02x' "$s1" "$s2")"
}
# One transfer that the microcontroller answers: everything fpsim queued
# before it has been through the driver's worker once it returns.
sync_link() { cat $fp/fp_version >/dev/null; }
# wait_until SECONDS COMMAND...: poll every 0.1 s.
wait_until() {
	t=$(($1 * 10))
	shift
	while [ $t -gt 0 ]; do
		"$@" >/dev/null 2>&1 && return 0
		sleep 0.1
		t=$((t - 1))
	done
	return 1
}
# Mappings of the UART's registers (the driver keeps one while loaded).
uart_maps() { grep -c 'phys=0x0*ff804000 ' /proc/vmallocinfo || true; }
# Number of kernel log lines containing TEXT.
log_count() { dmesg | grep -c -F "$1" || true; }
# The event device of the front panel's input device.
panel_event_dev() {
	for e in /sys/class/input/event*; do
		[ "$(cat "$e/device/name" 2>/dev/null)" = "quorvane front panel" ] &&
			echo "/dev/input/${e##*/}"
	done
}
# decode_events FILE: "TYPE CODE VALUE" per struct input_event of a 64-bit
# kernel (16 bytes of time, u16 type, u16 code, s32 value).
decode_events() {
	od -An -v -t u4 "$1" | tr -s ' \n' '\n\n' | grep . |
		awk '{ w[NR % 6] = $1 } NR % 6 == 0 {
			print w[5] % 65536, int(w[5] / 65536), w[0] }'
}
# unbind_under_readers N: N unbind/bind cycles of the device through sysfs
# while readers of the proc entries and of the RTC loop; $cycles is the
# number of cycles done.
unbind_under_readers() {
	rtc=""
	for r in /sys/class/rtc/rtc*; do
		[ "$(cat "$r/name" 2>/dev/null)" = "panelmcu panelmcu" ] &&
			rtc=${r##*/}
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
	cycles=0
	while [ $cycles -lt "$1" ]; do
		echo panelmcu >$drv/unbind || break
		sleep 0.1
		echo panelmcu >$drv/bind || break
		sleep 0.2
		cycles=$((cycles + 1))
	done
	for p in $readers; do
		kill "$p"
	done
	wait 2>/dev/null
}
