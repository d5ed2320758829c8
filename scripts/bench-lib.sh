# Shared steps of the benchmark scripts (sourced, not run): what they need
# installed, the build of a benchmark program, a vsftpd on 127.0.0.1 with
# an anonymous, writable folder, and the arithmetic of the figures.
#
# The sourcing script sets `here` (the project folder) and `bench_name`
# before sourcing, and may add to `bench_packages`.

bench_packages+=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev qt6-base-dev vsftpd curl python3 diffutils)

bench_require_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "$bench_name: run as root (vsftpd's anonymous login needs it)" >&2
    exit 1
  fi
}

bench_install() {
  local missing=() p
  for p in "${bench_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# bench_build DIR TARGET...: a Release build of the targets (the whole
# project is configured, so the build needs what the tests need).
bench_build() {
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j6 --target "$@" >/dev/null
}

# bench_workdir MIB: a fresh folder in memory when there is room for MIB
# three times over (the figures are then those of the programs and the
# network stack, not of the disk's write-back), else under /tmp. Sets
# `work` and removes it (and stops the server) on exit.
bench_workdir() {
  local need_kib=$(( $1 * 1024 * 3 )) base=/tmp
  if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt "$need_kib" ]; then
    base=/dev/shm
  fi
  work=$(mktemp -d "$base/harbor-$bench_name.XXXXXX")
  trap bench_cleanup EXIT
}

server_pid=""
bench_cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM -- "-$server_pid" 2>/dev/null || true
    sleep 0.2
    kill -KILL -- "-$server_pid" 2>/dev/null || true
  fi
  [ -n "${work:-}" ] && rm -rf "$work"
}

bench_free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# bench_start_vsftpd: vsftpd on 127.0.0.1:$port, anonymous, serving
# $work/root with the writable folder $work/root/upload; the lines of
# `bench_vsftpd_extra` are added to its settings.
bench_start_vsftpd() {
  local vsftpd_bin
  vsftpd_bin=$(command -v vsftpd || echo /usr/sbin/vsftpd)
  getent passwd ftp >/dev/null || { echo "$bench_name: the system user \"ftp\" is missing (reinstall vsftpd)" >&2; exit 1; }
  port=$(bench_free_port)
  local pasv_min=$(( (port % 20000) + 40000 ))
  local pasv_max=$(( pasv_min + 50 ))
  mkdir -p "$work/root/upload" "$work/empty" "$work/logs"
  chown ftp "$work/root/upload"
  chmod 555 "$work/root"
  cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
anonymous_enable=YES
no_anon_password=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
anon_root=$work/root
ftp_username=ftp
secure_chroot_dir=$work/empty
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$pasv_min
pasv_max_port=$pasv_max
connect_from_port_20=NO
xferlog_enable=NO
vsftpd_log_file=$work/logs/vsftpd.log
${bench_vsftpd_extra:-}
CONF
  setsid "$vsftpd_bin" "$work/vsftpd.conf" >"$work/logs/out.txt" 2>&1 &
  server_pid=$!
  local _
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then break; fi
    sleep 0.05
  done
  (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null || { echo "vsftpd did not come up:" >&2; cat "$work/logs/out.txt" >&2; exit 1; }
}

bench_now() { date +%s.%N; }
# bench_rate BYTES T0 T1: MB/s (MB = 10^6 bytes).
bench_rate() { python3 -c "import sys; print('%.1f' % (int(sys.argv[1]) / (float(sys.argv[3]) - float(sys.argv[2])) / 1e6))" "$1" "$2" "$3"; }
bench_seconds() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$2"; }
bench_median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
bench_ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
# bench_field NAME LINE: the value of NAME=... in a benchmark program's LINE.
bench_field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
# bench_mb KB: kilobytes as megabytes (MiB), one decimal.
bench_mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
# bench_count_label N: a count as the summary lines name it: 100k, 1M, else N.
bench_count_label() {
  case $1 in
    100000) echo 100k ;;
    1000000) echo 1M ;;
    *) echo "$1" ;;
  esac
}
