# Unbind and bind the device through sysfs while readers of the proc
# entries and the RTC loop. The guest's kernel poisons freed memory
# (slub_debug), so a read that outlives the device record shows up as a
# splat.
. /scenarios/lib.sh

unbind_under_readers 10
expect "10 unbind/bind cycles under load" 10 "$cycles"
check "bound at the end" test -e $drv/panelmcu
expect "link works after the cycles" "1.9" "$(cat $fp/fp_version)"
check "no oops" sh -c "! dmesg | grep -E -q 'Oops|BUG:|Unable to handle|general protection'"
finish
