# Replies that go missing, come late, carry a bad checksum or the wrong
# length, and a microcontroller that never answers: what is sent, when the
# link is reset and what the reader gets.
. /scenarios/lib.sh

resets=$(log_count 'fp: com reset...')
timeouts=$(log_count 'fp_write_cmd(5) timeout...')
sim clear
sim drop 05 1
expect "dropped reply: the retry answers" "1.9" "$(cat $fp/fp_version)"
expect "dropped reply: sent twice" 2 "$(count_of 05)"
expect "dropped reply: one time-out" $((timeouts + 1)) \
	"$(log_count 'fp_write_cmd(5) timeout...')"
expect "dropped reply: one link reset" $((resets + 1)) \
	"$(log_count 'fp: com reset...')"

sim clear
sim corrupt 05 1
expect "bad checksum: the retry answers" "1.9" "$(cat $fp/fp_version)"
expect "bad checksum: sent twice" 2 "$(count_of 05)"
check "bad checksum reported" sh -c \
	"dmesg | grep -q 'fp wrong checksum... dump pkt: 05 03 00 09 01'"

sim clear
sim delay 05 30
expect "reply 30 ms late still counts" "1.9" "$(cat $fp/fp_version)"
expect "late reply: sent once" 1 "$(count_of 05)"
sim delay 05 0

wrong=$(log_count 'fp_write_cmd(5) wrong retlen 2 .. expected 3')
sim clear
sim wronglen 05 1
expect "wrong length: no version" "0.0" "$(cat $fp/fp_version)"
expect "wrong length: four attempts" 4 "$(count_of 05)"
expect "wrong length: reported each attempt" $((wrong + 4)) \
	"$(log_count 'fp_write_cmd(5) wrong retlen 2 .. expected 3')"
expect "link answers again afterwards" "1.9" "$(cat $fp/fp_version)"

resets=$(log_count 'fp: com reset...')
sim clear
sim silent 1
expect "silent: no version" "0.0" "$(cat $fp/fp_version)"
expect "silent: four attempts" 4 "$(count_of 05)"
expect "silent: one link reset per transfer" $((resets + 1)) \
	"$(log_count 'fp: com reset...')"
expect "silent: rtc reads 0" "0" "$(cat $fp/rtc)"
sim silent 0
expect "answers again after silence" "1.9" "$(cat $fp/fp_version)"
finish
