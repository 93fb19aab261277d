# Infrared codes to basemod's sink: on and off through nec_ir, and the
# kind 0x83 rule.
. /scenarios/lib.sh

sim clear
echo 1 >$fp/nec_ir
expect "nec_ir on sends 12 01" "$(mkframe 12 01)" "$(frames)"
sim ir 01 00ff00ff
sync_link
expect "code passed on" "0x00ff00ff" "$(tail -n 1 /proc/fpsim/ir)"
sim ir 83 12340078
sync_link
expect "kind 0x83: bit 14 set, bit 6 flipped off" "0x12344038" \
	"$(tail -n 1 /proc/fpsim/ir)"
sim ir 83 12340038
sync_link
expect "kind 0x83: bit 6 flipped on" "0x12344078" \
	"$(tail -n 1 /proc/fpsim/ir)"
sim ir 01 12340078
sync_link
expect "other kinds pass the code as it is" "0x12340078" \
	"$(tail -n 1 /proc/fpsim/ir)"
sim raw $(mkframe 13 01)
sync_link
expect "a one-byte infrared frame passes nothing on" "0x12340078" \
	"$(tail -n 1 /proc/fpsim/ir)"
sim clear
echo 0 >$fp/nec_ir
expect "nec_ir off sends 12 00" "$(mkframe 12 00)" "$(frames)"
before=$(grep -c . /proc/fpsim/ir)
sim ir 01 deadbeef
sync_link
expect "no code passed on while off" "$before" "$(grep -c . /proc/fpsim/ir)"
finish
