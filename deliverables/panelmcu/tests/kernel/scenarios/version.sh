# The microcontroller's version through fp/fp_version, the frame that asks
# for it, and the NEC entry that a version above 1.8 brings.
. /scenarios/lib.sh

expect "version 1.9 by default" "1.9" "$(cat $fp/fp_version)"
sim version 2 7
expect "version read afresh" "2.7" "$(cat $fp/fp_version)"
sim clear
cat $fp/fp_version >/dev/null
expect "one version frame, checksums 05 0a" "7f 05 00 05 0a" "$(frames)"
check "nec_ir exists (version above 1.8 at probe)" test -e $fp/nec_ir
check "unknown control command refused" sh -c "! echo bogus 1 >$ctl"
check "control command with a bad number refused" \
	sh -c "! echo version x 1 >$ctl"
sim version 1 9
finish
