# Runs the fault script that follows on stdin against the driver and fpsim,
# step by step, and prints after each step the frames both ways, in the form
# of the ksim run; the lines go to the console prefixed "MCUX ".
. /scenarios/lib.sh

step_out=/tmp/cross_model.out

idle() { [ "$(cat /proc/fpsim/pending)" = 0 ]; }

run_step() {
	echo "\$ $*"
	result=""
	case $1 in
	read)
		v=$(cat "$fp/$2" 2>/dev/null) || v=error
		result="= $v"
		;;
	write)
		if echo "$3" >"$fp/$2" 2>/dev/null; then
			result="= ok"
		else
			result="= error"
		fi
		;;
	*)
		sim "$@" 2>/dev/null || bad "control command refused: $*" >&2
		;;
	esac
	wait_until 10 idle || bad "still sending after: $*" >&2
	cat /proc/fpsim/wire
	sim clear
	[ -n "$result" ] && echo "$result"
	return 0
}

run_script() {
	sim clear
	: >$step_out
	while read -r line; do
		case $line in
		"" | "#"*) continue ;;
		esac
		# shellcheck disable=SC2086
		run_step $line >>$step_out
	done
	# the console gets the transcript without kernel messages in between
	level=$(cut -f1 /proc/sys/kernel/printk)
	echo 1 >/proc/sys/kernel/printk
	sed 's/^/MCUX /' $step_out
	echo "$level" >/proc/sys/kernel/printk
	ok "script run"
}
