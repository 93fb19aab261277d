# Fetching Debian packages of another architecture or release without
# touching dpkg's architecture list or the machine's own apt state.
# Source this file from a bash script (set -euo pipefail), then:
#
#   debian_mirror_uri                 the mirror of the machine's Debian entry
#   debian_fetch_init DIR ARCH [SUITE...]
#                                     private apt state in DIR/apt for ARCH;
#                                     with SUITEs the sources are those suites
#                                     (main) of the machine's mirror, without
#                                     them the machine's own source entries;
#                                     fetches the package lists (exit 77 when
#                                     no source can be reached)
#   debian_apt_get ARGS...            apt-get on that state
#   debian_apt_cache ARGS...          apt-cache on that state
#   debian_fetch_closure DEST PKG...  downloads PKGs and everything they
#                                     depend on (no recommends) into DEST
#   debian_fetch_debs DEST PKG[=VER]...  downloads exactly these packages
#
# The packages are only downloaded; callers unpack them with dpkg-deb. No host
# name is written anywhere: the sources are derived from the machine's entry
# at run time, and apt's messages are kept with their addresses scrubbed.

debian_fetch_say() { echo "${0##*/}: $*" >&2; }

# The mirror URI of the machine's first non-security Debian source entry.
debian_mirror_uri() {
	local uri=""
	if [ -f /etc/apt/sources.list.d/debian.sources ]; then
		uri=$(awk '
			/^URIs:/ { u = $2 }
			/^Suites:/ { for (i = 2; i <= NF; i++)
				if ($i !~ /-security$/ && u != "") { print u; exit } }
		' /etc/apt/sources.list.d/debian.sources)
	fi
	if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
		uri=$(awk '$1 == "deb" && $3 !~ /-security/ { print $2; exit }' \
			/etc/apt/sources.list)
	fi
	[ -n "$uri" ] || return 1
	echo "$uri"
}

debian_fetch_scrub() { sed -E 's#[a-z]+://[^ ]+#<source>#g'; }

debian_fetch_init() {
	local dir=$1 arch=$2
	shift 2
	local aptdir=$dir/apt
	mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" \
		"$aptdir/sources.list.d" "$aptdir/preferences.d"
	: >"$aptdir/status"
	DEBIAN_APT_OPTS=(-q -o "APT::Architecture=$arch"
		-o "APT::Architectures::=$arch"
		-o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache"
		-o "Dir::State::status=$aptdir/status"
		-o "Dir::Etc::Preferences=$aptdir/preferences"
		-o "Dir::Etc::PreferencesParts=$aptdir/preferences.d"
		-o "APT::Install-Recommends=false")
	DEBIAN_FETCH_LOG=$dir/apt.log
	if [ $# -gt 0 ]; then
		local uri suite
		uri=$(debian_mirror_uri) || {
			debian_fetch_say "no Debian source entry found"
			exit 1
		}
		: >"$aptdir/sources.list"
		for suite in "$@"; do
			echo "deb $uri $suite main" >>"$aptdir/sources.list"
		done
		DEBIAN_APT_OPTS+=(-o "Dir::Etc::SourceList=$aptdir/sources.list"
			-o "Dir::Etc::SourceParts=$aptdir/sources.list.d")
	fi
	if ! apt-get "${DEBIAN_APT_OPTS[@]}" update 2>&1 | debian_fetch_scrub \
		>"$DEBIAN_FETCH_LOG" ||
		grep -q '^E: \|^Err:' "$DEBIAN_FETCH_LOG"; then
		cat "$DEBIAN_FETCH_LOG" >&2
		debian_fetch_say "apt could not fetch the $arch package lists"
		exit 77
	fi
}

debian_apt_get() { apt-get "${DEBIAN_APT_OPTS[@]}" "$@"; }
debian_apt_cache() { apt-cache "${DEBIAN_APT_OPTS[@]}" "$@"; }

debian_fetch_debs() {
	local dest=$1
	shift
	mkdir -p "$dest"
	# (pipefail: the pipeline fails when apt-get does)
	(cd "$dest" && debian_apt_get download "$@" 2>&1) | debian_fetch_scrub \
		>>"$DEBIAN_FETCH_LOG" || {
		cat "$DEBIAN_FETCH_LOG" >&2
		debian_fetch_say "download of $* failed"
		exit 1
	}
}

debian_fetch_closure() {
	local dest=$1
	shift
	local plan
	# An installation simulated against an empty package database names
	# every package needed, each with the version apt chose.
	plan=$(debian_apt_get -s install "$@" 2>&1) || {
		echo "$plan" | debian_fetch_scrub >&2
		debian_fetch_say "cannot resolve $*"
		exit 1
	}
	local -a pkgs
	mapfile -t pkgs < <(echo "$plan" |
		awk '$1 == "Inst" { v = $3; gsub(/[()]/, "", v); print $2 "=" v }')
	[ ${#pkgs[@]} -gt 0 ] || {
		debian_fetch_say "nothing to fetch for $*"
		exit 1
	}
	debian_fetch_debs "$dest" "${pkgs[@]}"
}
