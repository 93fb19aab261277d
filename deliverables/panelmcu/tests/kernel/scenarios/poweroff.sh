# Power-off with the driver bound: the guest's final "poweroff -f" keeps the
# driver bound, fpsim prints every frame it receives once the power-off has
# begun, and the harness compares them with the prefixes written here.
. /scenarios/lib.sh

sim clock 1700000000 1
sim silent 0
# the final stage polls for the answer: two lost, the third heard
sim drop 52 2
check "phy_powered set to 1" sh -c "echo 1 >$fp/phy_powered"
expect "phy_powered reads 1" "1" "$(cat $fp/phy_powered)"
check "model 26: power-off sends backlight and PHY" \
	test "$(cat /sys/module/basemod/parameters/model_id)" = 26
# clock flag, clock, its flag, clear flags, backlight off, PHY 1, power off
# until answered
cat >/tmp/poweroff-expect <<EXP
7f 31 00
7f 32 04
7f 33 01 01
7f 51 00
7f 8f 01 00
7f 8e 01 01
7f 52 00 52 a4
7f 52 00 52 a4
7f 52 00 52 a4
EXP
ok "power-off sequence handed to the harness"
finish
