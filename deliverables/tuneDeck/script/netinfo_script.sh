#!/bin/sh
# Network information for the panel's consoles.
#   netinfo_script.sh general   interfaces, addresses, routes, name servers
#   netinfo_script.sh tcpinfo   TCP connections and listening sockets
#   netinfo_script.sh speed     download speed of a test file
# Written for a plain POSIX shell with busybox tools; uses ip/ss/netstat
# when they exist and falls back to /proc/net otherwise.
# The speed test file can be changed with NETINFO_SPEED_URL.

SPEED_URL=${NETINFO_SPEED_URL:-http://speedtest.tele2.net/1MB.zip}
SPEED_TIMEOUT=${NETINFO_SPEED_TIMEOUT:-20}

have() {
	command -v "$1" >/dev/null 2>&1
}

# Dotted quad from the little-endian hex form used in /proc/net.
hex_ip() {
	printf '%d.%d.%d.%d' "0x${1#??????}" "0x$(echo "$1" | cut -c5-6)" \
		"0x$(echo "$1" | cut -c3-4)" "0x$(echo "$1" | cut -c1-2)"
}

general() {
	echo "Host name: $(hostname 2>/dev/null || cat /proc/sys/kernel/hostname)"
	echo
	echo "Interfaces:"
	if have ip; then
		ip -o link show | while read -r _ name rest; do
			name=${name%:}
			name=${name%@*}
			state=$(cat "/sys/class/net/$name/operstate" 2>/dev/null)
			mac=$(cat "/sys/class/net/$name/address" 2>/dev/null)
			echo "  $name  state ${state:-unknown}  mac ${mac:-none}"
			ip -o addr show dev "$name" | while read -r _ _ fam addr _; do
				echo "      $fam $addr"
			done
		done
	else
		for dir in /sys/class/net/*; do
			name=${dir##*/}
			echo "  $name  state $(cat "$dir/operstate")  mac $(cat "$dir/address")"
		done
		have ifconfig && ifconfig 2>/dev/null | grep 'inet'
	fi
	echo
	echo "Routes:"
	if have ip; then
		ip route show | sed 's/^/  /'
	else
		tail -n +2 /proc/net/route | while read -r dev dest gw _ _ _ _ mask _; do
			echo "  $(hex_ip "$dest")/$(hex_ip "$mask") via $(hex_ip "$gw") dev $dev"
		done
	fi
	echo
	echo "Name servers:"
	if grep -q '^nameserver' /etc/resolv.conf 2>/dev/null; then
		grep '^nameserver' /etc/resolv.conf | sed 's/^nameserver/ /'
	else
		echo "  none"
	fi
	echo
	echo "Traffic (bytes received / sent):"
	tail -n +3 /proc/net/dev | tr ':' ' ' | while read -r name rx _ _ _ _ _ _ _ tx _; do
		echo "  $name  $rx / $tx"
	done
}

# TCP state names of /proc/net/tcp.
tcp_state() {
	case $1 in
	01) echo ESTABLISHED ;; 02) echo SYN_SENT ;; 03) echo SYN_RECV ;;
	04) echo FIN_WAIT1 ;; 05) echo FIN_WAIT2 ;; 06) echo TIME_WAIT ;;
	07) echo CLOSE ;; 08) echo CLOSE_WAIT ;; 09) echo LAST_ACK ;;
	0A) echo LISTEN ;; 0B) echo CLOSING ;; *) echo "$1" ;;
	esac
}

tcpinfo() {
	echo "TCP connections:"
	if have ss; then
		ss -tan
	elif have netstat; then
		netstat -tn -a
	else
		printf '%-22s %-22s %s\n' "Local" "Remote" "State"
		tail -n +2 /proc/net/tcp | while read -r _ local remote st _; do
			printf '%-22s %-22s %s\n' \
				"$(hex_ip "${local%:*}"):$((0x${local#*:}))" \
				"$(hex_ip "${remote%:*}"):$((0x${remote#*:}))" \
				"$(tcp_state "$st")"
		done
	fi
	count=$(($(wc -l </proc/net/tcp) - 1))
	[ -r /proc/net/tcp6 ] && count=$((count + $(wc -l </proc/net/tcp6) - 1))
	echo
	echo "Total TCP sockets: $count"
}

# Centiseconds since boot, good enough to time a download.
now_cs() {
	read -r up _ </proc/uptime
	echo "${up%.*}${up#*.}" | sed 's/^0*//;s/^$/0/'
}

speed() {
	host=$(echo "$SPEED_URL" | sed -e 's|^[a-z]*://||' -e 's|[/:].*||')
	case $host in
	127.*|localhost) ;;
	*)
		if ! grep -q '^[^	]*	00000000	' /proc/net/route 2>/dev/null &&
			! (have ip && ip route show default 2>/dev/null | grep -q .); then
			echo "Speed test failed: no network connection (no default route)."
			return 1
		fi
		;;
	esac
	# A name of its own: a file or link planted at a predictable name must
	# not receive the download.
	if ! tmp=$(mktemp "${TMPDIR:-/tmp}/netinfo_speed.XXXXXX"); then
		echo "Speed test failed: no temporary file could be made."
		return 1
	fi
	echo "Downloading $SPEED_URL ..."
	start=$(now_cs)
	if have wget && wget --help 2>&1 | grep -q -e '-T'; then
		wget -q -t 1 -T "$SPEED_TIMEOUT" -O "$tmp" "$SPEED_URL" 2>/dev/null
	elif have wget; then
		# busybox's wget may know neither -t nor -T.
		if have timeout; then
			timeout "$SPEED_TIMEOUT" wget -q -O "$tmp" "$SPEED_URL" 2>/dev/null
		else
			wget -q -O "$tmp" "$SPEED_URL" 2>/dev/null
		fi
	elif have curl; then
		curl -s -f -m "$SPEED_TIMEOUT" -o "$tmp" "$SPEED_URL"
	else
		rm -f "$tmp"
		echo "Speed test failed: neither wget nor curl is installed."
		return 1
	fi
	status=$?
	end=$(now_cs)
	if [ $status -ne 0 ] || [ ! -s "$tmp" ]; then
		rm -f "$tmp"
		echo "Speed test failed: could not download from $host" \
			"(no network connection or server unreachable)."
		return 1
	fi
	bytes=$(wc -c <"$tmp" | tr -d ' ')
	rm -f "$tmp"
	cs=$((end - start))
	[ $cs -lt 1 ] && cs=1
	echo "Received $bytes bytes in $((cs / 100)).$(printf '%02d' $((cs % 100))) s"
	echo "Download speed: $((bytes * 8 * 100 / cs / 1000)) kbit/s"
}

case $1 in
general) general ;;
tcpinfo) tcpinfo ;;
speed) speed ;;
*)
	echo "usage: $0 general|tcpinfo|speed" >&2
	exit 2
	;;
esac
