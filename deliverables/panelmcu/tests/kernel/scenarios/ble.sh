# A BLE module (fpble) registers a receive handler and sees every good
# frame, replies and foreign codes alike.
. /scenarios/lib.sh

check "fpble loads and registers its handler" insmod $FPSIM_MODS/fpble.ko
sim raw $(mkframe 60 aa bb)
sync_link
check "foreign frame seen by the handler" \
	sh -c "dmesg | grep -q 'fpble: rx 60 2: aa bb'"
check "reply frame seen by the handler" \
	sh -c "dmesg | grep -q 'fpble: rx 05 3: 00 09 01'"
sim raw 7f 61 01 01 00 00
sync_link
check "frame with a bad checksum not passed on" \
	sh -c "! dmesg | grep -q 'fpble: rx 61'"
check "a second handler is refused" sh -c "! insmod $FPSIM_MODS/fpble.ko"
check "rmmod fpble" rmmod fpble
check "handler can be registered again" insmod $FPSIM_MODS/fpble.ko
check "rmmod fpble again" rmmod fpble
finish
