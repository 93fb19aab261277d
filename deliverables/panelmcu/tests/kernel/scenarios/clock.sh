# Clock and wake-up time with their flags, and was_timer_wakeup.
. /scenarios/lib.sh

sim clock 1700000000 1
sim clear
expect "rtc read" "1700000000" "$(cat $fp/rtc)"
expect "rtc read asks the flag, then the time" \
	"$(mkframe 31)
$(mkframe 30)" "$(frames)"
sim clock 5 0
sim clear
expect "invalid clock reads 0" "0" "$(cat $fp/rtc)"
expect "no time read when the flag says invalid" "" "$(frames_of 30)"
sim clear
echo 1700000000 >$fp/rtc
expect "rtc write: time, then flag" \
	"$(mkframe 32 00 f1 53 65)
$(mkframe 33 01)" "$(frames)"
expect "written clock reads back" "1700000000" "$(cat $fp/rtc)"

sim wakeup 1234 1
expect "wake-up time read" "1234" "$(cat $fp/wakeup_time)"
sim wakeup 1234 0
expect "invalid wake-up time reads 0" "0" "$(cat $fp/wakeup_time)"
sim clear
echo 99 >$fp/wakeup_time
expect "wake-up write: time, then flag" \
	"$(mkframe 3a 63 00 00 00)
$(mkframe 3b 01)" "$(frames)"
expect "written wake-up time reads back" "99" "$(cat $fp/wakeup_time)"

sim reason 8
expect "reason 8 is a timer wake-up" "1" "$(cat $fp/was_timer_wakeup)"
sim reason 3
expect "reason 3 is not" "0" "$(cat $fp/was_timer_wakeup)"
sim reason 8
sim clear
echo 5 >$fp/was_timer_wakeup
expect "writing 5 sends nothing" "" "$(frames)"
echo 0 >$fp/was_timer_wakeup
expect "writing 0 clears the power-on flags" "$(mkframe 51)" "$(frames)"
expect "cleared reason reads 0" "0" "$(cat $fp/was_timer_wakeup)"
sim clock 1700000000 1
finish
