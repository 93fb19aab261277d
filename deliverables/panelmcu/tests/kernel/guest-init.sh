#!/bin/busybox sh
# /init of the load-test guest (busybox only). Loads basemod and panelmcu by
# hand and through modprobe, exercises the proc-entry service through the
# test module fptest, unloads everything and checks the kernel log for
# splats. Prints one "KTEST ok:" or "KTEST FAIL:" line per check, then the
# kernel log, then "KTEST RESULT: PASS" or "KTEST RESULT: FAIL", and powers
# the machine off.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
/bin/busybox --install -s /bin
# Kernel messages would interleave with the check lines on the console; they
# are printed in one piece at the end instead. Panics still get through.
dmesg -n 1

fails=0
checks=0
ok() { checks=$((checks + 1)); echo "KTEST ok: $*"; }
bad() { checks=$((checks + 1)); fails=$((fails + 1)); echo "KTEST FAIL: $*"; }
# check DESCRIPTION COMMAND...: the command's status decides.
check() {
	desc=$1
	shift
	if "$@" >/tmp/out 2>&1; then
		ok "$desc"
	else
		bad "$desc: $(head -c 300 /tmp/out | tr '\n' ' ')"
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
# Number of kernel log lines that are exactly MESSAGE.
log_count() { dmesg | sed 's/^\[[ 0-9.]*\] //' | grep -c -x -F "$1"; }
# write VALUE FILE: the status of a write through the proc file.
write() { echo "$1" >"$2" 2>/dev/null; }

kver=$(uname -r)
mods=/lib/modules/$kver/extra
drv=/sys/bus/platform/drivers/panelmcu
echo "KTEST begin: kernel $kver, $(uname -m)"
# The host boots two CPUs and, where the kernel chooses its preemption
# model at boot, full preemption, so that the driver's contexts can overlap
# and be preempted anywhere.
expect "two CPUs online" 2 "$(grep -c '^processor' /proc/cpuinfo)"
if grep -q 'preempt=full' /proc/cmdline; then
	check "full preemption" sh -c "dmesg | grep -q 'Dynamic Preempt: full'"
fi
# Mappings of the front-panel UART's registers.
uart_maps() { grep -c 'phys=0x0*ff804000 ' /proc/vmallocinfo; }

# --- by hand, in dependency order -----------------------------------------
# The arm64 guest's device tree has a panelmcu node, so there the driver
# really probes: its registers are plain memory and nothing ever answers, so
# every transfer times out. Without the node (amd64) only the driver
# registration can be seen.
dt=/sys/firmware/devicetree/base/panelmcu
check "insmod basemod (model 26)" insmod $mods/basemod.ko model_id=26
check "insmod panelmcu" insmod $mods/panelmcu.ko
expect "fp_init printed once" 1 "$(log_count fp_init)"
check "driver panelmcu on the platform bus" test -d $drv
check "basemod held by panelmcu" test -e /sys/module/basemod/holders/panelmcu
check "rmmod basemod refused while panelmcu uses it" \
	sh -c "! rmmod basemod"
if [ -e $dt ]; then
	fp=/proc/fp
	expect "fp_probe printed once" 1 "$(log_count fp_probe)"
	check "device bound to the driver" test -e $drv/panelmcu
	check "interrupt fp requested" grep -q ' fp$' /proc/interrupts
	check "worker thread fp_work running" \
		sh -c "ps | grep -q '[[]fp_work[]]'"
	for f in led_brightness led_color led_blink led_fade rtc wakeup_time \
		was_timer_wakeup phy_powered fp_version; do
		check "entry fp/$f exists" test -f $fp/$f
	done
	check "no nec_ir entry without a version reply" test ! -e $fp/nec_ir
	check "input device quorvane front panel" \
		grep -q 'Name="quorvane front panel"' /proc/bus/input/devices
	expect "fp_version without a reply" "0.0" "$(cat $fp/fp_version)"
	check "link reset after a time-out" \
		sh -c "dmesg | grep -q 'fp: com reset\.\.\.'"
	check "LED brightness write (no reply awaited)" \
		write 128 $fp/led_brightness
	expect "LED brightness reads back" "0x80" "$(cat $fp/led_brightness)"
	rtc=""
	for r in /sys/class/rtc/rtc*; do
		[ "$(cat "$r/name")" = "panelmcu panelmcu" ] && rtc=${r##*/}
	done
	check "clock registered as an RTC class device" test -n "$rtc"
	check "hwclock read fails cleanly without a reply" \
		sh -c "! hwclock -r -f /dev/$rtc"
fi
check "rmmod panelmcu" rmmod panelmcu
expect "fp_exit printed once" 1 "$(log_count fp_exit)"
check "driver gone from the platform bus" test ! -e $drv
if [ -e $dt ]; then
	expect "fp_remove printed once" 1 "$(log_count fp_remove)"
	check "proc root fp removed" test ! -e $fp
	check "interrupt fp freed" sh -c "! grep -q ' fp$' /proc/interrupts"
	check "worker thread fp_work stopped" \
		sh -c "! ps | grep -q '[[]fp_work[]]'"
	check "input device removed" \
		sh -c "! grep -q 'quorvane front panel' /proc/bus/input/devices"
	check "RTC class device removed" test ! -e /sys/class/rtc/$rtc
	expect "UART mapping released at module exit" 0 "$(uart_maps)"
fi
check "rmmod basemod" rmmod basemod
check "basemod unloaded" test ! -e /sys/module/basemod

# --- through modprobe: basemod comes in as a dependency --------------------
check "modprobe panelmcu" modprobe panelmcu
check "basemod loaded as a dependency" test -d /sys/module/basemod
expect "fp_init printed again" 2 "$(log_count fp_init)"
check "driver panelmcu on the platform bus again" test -d $drv
[ -e $dt ] && expect "probed again" 2 "$(log_count fp_probe)"

# --- another module calling panelmcu's exports ------------------------------
probed=0
[ -e $dt ] && probed=1
check "modprobe fpuser (a user of the exports)" modprobe fpuser probed=$probed
check "fpuser's checks passed" sh -c "! dmesg | grep 'fpuser: FAIL'"
check "fpuser ran to the end" sh -c "dmesg | grep -q 'fpuser: done, 0 failed'"
expect "second BLE handler refused with its message" 1 \
	"$(log_count 'fp_ble_recv_handler already registered')"
expect "unregistering with none registered says so" 1 \
	"$(log_count 'fp_ble_recv_handler not registered')"
check "rmmod fpuser" rmmod fpuser

# --- the proc-entry service, for real ----------------------------------------
p=/proc/fptest
check "modprobe fptest" modprobe fptest
for f in plain dec enc report; do
	check "entry $f exists" test -f $p/$f
done
expect "plain shows its variable" "0x5a" "$(cat $p/plain)"
expect "dec starts at 0" "0" "$(cat $p/dec)"

check "write 1234 to plain" write 1234 $p/plain
expect "variable stored before the plain notification" \
	"plain calls=1 var=1234 value=1234 selector=0 priv=1" \
	"$(grep '^plain ' $p/report)"
expect "plain reads back" "0x4d2" "$(cat $p/plain)"
check "write 0x10 to plain" write 0x10 $p/plain
expect "plain takes hex" \
	"plain calls=2 var=16 value=16 selector=0 priv=1" \
	"$(grep '^plain ' $p/report)"
check "garbage refused by plain" sh -c "! echo bogus >$p/plain"
expect "refused write neither stores nor notifies" \
	"plain calls=2 var=16 value=16 selector=0 priv=1 0x10" \
	"$(grep '^plain ' $p/report) $(cat $p/plain)"

check "write 42 to dec" write 42 $p/dec
expect "dec notification sees value, selector and priv" \
	"dec calls=1 var=0 value=42 selector=1 priv=1" \
	"$(grep '^dec ' $p/report)"
expect "dec reads back in decimal" "42" "$(cat $p/dec)"
check "garbage refused by dec" sh -c "! echo 12ab >$p/dec"
expect "dec unchanged after the refused write" "42" "$(cat $p/dec)"

check "write 7 to enc" write 7 $p/enc
expect "enc read goes through its read callback" "encoded 1007" \
	"$(cat $p/enc)"
expect "enc notified once" "enc calls=1 var=0 value=7 selector=0 priv=1" \
	"$(grep '^enc ' $p/report)"

check "rmmod fptest" rmmod fptest
check "proc root removed with fptest" test ! -e $p

# --- unload -------------------------------------------------------------------
check "modprobe -r panelmcu" modprobe -r panelmcu
check "panelmcu unloaded" test ! -e /sys/module/panelmcu
expect "fp_exit printed again" 2 "$(log_count fp_exit)"
[ -e $dt ] && expect "removed again" 2 "$(log_count fp_remove)"
rmmod basemod 2>/dev/null
check "basemod unloaded at the end" test ! -e /sys/module/basemod

# --- scenarios on the in-guest microcontroller --------------------------------
# basemod, fpsim and the driver's test build (its UART is fpsim's) are loaded
# and bound; each scenario runs with busybox sh, its output between "KSCEN
# begin/end" lines (the host checks its last line). A scenario that writes
# /tmp/poweroff-expect keeps the driver bound for the final power-off.
sim=/lib/fpsim
if [ -s /scenarios/list ]; then
	check "insmod basemod for the scenarios" \
		insmod $mods/basemod.ko model_id=26
	# Debian builds the event device interface as a module.
	[ -e $sim/evdev.ko ] && insmod $sim/evdev.ko
	check "insmod fpsim" insmod $sim/fpsim.ko
	check "insmod panelmcu_fpsim (the test build)" \
		insmod $sim/panelmcu_fpsim.ko
	check "test build bound to the panelmcu device" \
		test -e /proc/fp/fp_version
	while read -r s; do
		echo "KSCEN begin $s"
		(cd /tmp && FPSIM_MODS=$sim timeout 300 sh /scenarios/$s </dev/null 2>&1)
		echo "KSCEN end $s"
	done </scenarios/list
	if [ ! -e /tmp/poweroff-expect ]; then
		check "rmmod panelmcu_fpsim after the scenarios" \
			rmmod panelmcu_fpsim
		expect "UART mapping released with the test build" 0 \
			"$(uart_maps)"
		check "rmmod fpsim" rmmod fpsim
		check "rmmod basemod after the scenarios" rmmod basemod
	fi
fi

# --- the kernel log -----------------------------------------------------------
splat='Oops|BUG:|kernel BUG|WARNING:|cut here|Call [Tt]race|Kernel panic'
splat="$splat|general protection|Unable to handle|UBSAN:|refcount_t:"
splat="$splat|list_(add|del) corruption|INFO: task .* blocked"
check "no Oops, BUG or warning splat in the kernel log" \
	sh -c "! dmesg | grep -E '$splat'"

echo "KTEST kernel log follows"
dmesg
echo "KTEST kernel log ends"
if [ $fails -eq 0 ]; then
	echo "KTEST RESULT: PASS ($checks checks)"
else
	echo "KTEST RESULT: FAIL ($fails of $checks checks failed)"
fi
if [ -e /tmp/poweroff-expect ]; then
	sed 's/^/KPOWEROFF expect /' /tmp/poweroff-expect
	dmesg -n 8
fi
sync
poweroff -f
