# LED frames for colour, brightness, blink and fade: sent at once, no reply
# awaited, bytes as the microcontroller receives them.
. /scenarios/lib.sh

echo 0xff8000 >$fp/led_color
sim clear
echo 255 >$fp/led_brightness
expect "brightness 255 sends the colour as it is" \
	"$(mkframe 87 ff 80 00)" "$(frames)"
sim clear
echo 0x00ff40 >$fp/led_color
expect "colour frame" "$(mkframe 87 00 ff 40)" "$(frames)"
sim clear
echo 0xffffff >$fp/led_color
echo 128 >$fp/led_brightness
expect "brightness 128 scales each component to 128" \
	"$(mkframe 87 80 80 80)" "$(frames_of 87 | tail -n 1)"
sim clear
echo 0 >$fp/led_brightness
expect "brightness 0 sends 0 for every component" \
	"$(mkframe 87 00 00 00)" "$(frames)"
echo 255 >$fp/led_brightness
sim clear
echo 0x020310 >$fp/led_blink
# on 2 * 63 = 0x7e, off 3 * 63 = 0xbd, little-endian in 3 bytes each
expect "blink frame" "$(mkframe 8a ff ff ff 7e 00 00 bd 00 00 10)" "$(frames)"
sim clear
echo 5 >$fp/led_fade
expect "fade frame" "$(mkframe 8b 05)" "$(frames)"
check "LED frames padded to whole 16-byte blocks (no stray frame)" \
	test "$(frames | grep -c .)" = 1
finish
