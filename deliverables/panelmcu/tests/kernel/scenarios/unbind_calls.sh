# Unbind and bind the device through sysfs while readers of the proc
# entries and the RTC loop and another module (fpble) keeps exported
# transfers in flight. The guest's kernel poisons freed memory
# (slub_debug), so a call that outlives the device record shows up as a
# splat.
. /scenarios/lib.sh

check "fpble with a transfer loop" insmod $FPSIM_MODS/fpble.ko xfer_loop=1
unbind_under_readers 10
check "rmmod fpble (its transfer loop ends)" rmmod fpble
expect "10 unbind/bind cycles under load" 10 "$cycles"
check "bound at the end" test -e $drv/panelmcu
expect "link works after the cycles" "1.9" "$(cat $fp/fp_version)"
check "no oops" sh -c "! dmesg | grep -E -q 'Oops|BUG:|Unable to handle|general protection'"
finish
