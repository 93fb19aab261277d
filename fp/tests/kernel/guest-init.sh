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

# --- by hand, in dependency order -----------------------------------------
check "insmod basemod" insmod $mods/basemod.ko
check "insmod panelmcu" insmod $mods/panelmcu.ko
expect "fp_init printed once" 1 "$(log_count fp_init)"
check "driver panelmcu on the platform bus" test -d $drv
check "basemod held by panelmcu" test -e /sys/module/basemod/holders/panelmcu
check "rmmod basemod refused while panelmcu uses it" \
	sh -c "! rmmod basemod"
check "rmmod panelmcu" rmmod panelmcu
expect "fp_exit printed once" 1 "$(log_count fp_exit)"
check "driver gone from the platform bus" test ! -e $drv
check "rmmod basemod" rmmod basemod
check "basemod unloaded" test ! -e /sys/module/basemod

# --- through modprobe: basemod comes in as a dependency --------------------
check "modprobe panelmcu" modprobe panelmcu
check "basemod loaded as a dependency" test -d /sys/module/basemod
expect "fp_init printed again" 2 "$(log_count fp_init)"
check "driver panelmcu on the platform bus again" test -d $drv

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
rmmod basemod 2>/dev/null
check "basemod unloaded at the end" test ! -e /sys/module/basemod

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
sync
poweroff -f
