# 50 unload/load cycles of the driver with the microcontroller answering.
. /scenarios/lib.sh

i=0
good=0
while [ $i -lt 50 ]; do
	rmmod panelmcu_fpsim || break
	insmod $FPSIM_MODS/panelmcu_fpsim.ko || break
	[ "$(cat $fp/fp_version)" = "1.9" ] && good=$((good + 1))
	i=$((i + 1))
done
expect "50 cycles" 50 "$i"
expect "version read after every load" 50 "$good"
expect "one interrupt fp" 1 "$(grep -c ' fp$' /proc/interrupts)"
expect "one worker fp_work" 1 "$(ps | grep -c '[[]fp_work[]]')"
expect "one input device" 1 \
	"$(grep -c 'quorvane front panel' /proc/bus/input/devices)"
expect "one UART mapping" 1 "$(uart_maps)"
finish
