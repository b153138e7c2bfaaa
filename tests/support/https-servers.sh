#!/bin/bash
# The HTTPS side of the tests, with the openssl command and Debian's nginx.
#   certificates DIR      makes in DIR a test CA (ca.pem) and server certificates with their keys:
#                         good (127.0.0.1 and localhost, from the CA), expired (January 2020),
#                         wrong-host (wrong-host.invalid only) and untrusted-ca (from another CA).
#   setup DIR DOC NGINX   for the Windows suite, whose programs cannot start Linux ones: the
#                         certificates, then one nginx in the foreground of a background job with,
#                         for each certificate, the server block of DOC on a port of its own and
#                         its own document root, plus a server that redirects every request to a
#                         plain-HTTP server; DIR/servers.txt lists "name port root access-log".
#   cleanup DIR           stops that nginx.
set -euo pipefail
mode=$1 dir=$2
mkdir -p "$dir"

make_certificates() {
  cd "$dir"
  cat > openssl.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = OpenglSwitcherAPI test
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[wrong_host_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong-host.invalid
CNF
  : > index.txt
  echo 01 > serial
  local key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  for ca in ca other-ca; do
    openssl req -x509 -config openssl.cnf -extensions ca_ext "${key[@]}" -keyout $ca.key -out $ca.pem \
      -days 30 -subj "/CN=OpenglSwitcherAPI test $ca"
  done
  server() {
    local name=$1 ca=$2 extensions=$3; shift 3
    openssl req -new -config openssl.cnf "${key[@]}" -keyout "$name.key" -out "$name.csr" -subj "/CN=$name"
    # "ca" rather than "x509": only it can date a certificate in the past.
    openssl ca -batch -notext -config openssl.cnf -cert $ca.pem -keyfile $ca.key -in "$name.csr" \
      -out "$name.pem" -extensions "$extensions" "$@"
  }
  server good ca server_ext -days 30
  server expired ca server_ext -startdate 20200101000000Z -enddate 20200201000000Z
  server wrong-host ca wrong_host_ext -days 30
  server untrusted-ca other-ca server_ext -days 30
  # nginx's workers read the keys after a master started as root has become nobody.
  chmod 755 "$dir"
  chmod 644 "$dir"/*
  cd - > /dev/null
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$mode" in
certificates)
  make_certificates > "$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log" >&2; exit 1; }
  ;;
setup)
  doc=$3 nginx=$4
  # An nginx left by a run that was stopped before its cleanup.
  [ -f "$dir/nginx.job" ] && kill "$(cat "$dir/nginx.job")" 2>/dev/null || true
  rm -rf "${dir:?}"/*
  make_certificates > "$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log" >&2; exit 1; }
  # The server block as docs/download-server.md gives it, between its ```nginx fence and the next fence.
  block=$(sed -n '/^```nginx$/,/^```$/p' "$doc" | sed '1d;$d')
  plain_port=$(free_port)
  servers=""
  : > "$dir/servers.txt"
  for name in good expired wrong-host untrusted-ca redirect plain; do
    port=$(free_port)
    [ "$name" = plain ] && port=$plain_port
    root=$dir/$name/root
    mkdir -p "$root" "$dir/$name/logs"
    chmod 755 "$dir/$name" "$root"
    log=$dir/$name/logs/access.log
    : > "$log"
    chmod 666 "$log"
    case "$name" in
    redirect)
      servers+="server { listen 127.0.0.1:$port ssl http2; ssl_certificate $dir/good.pem;
        ssl_certificate_key $dir/good.key; access_log $log tests;
        location / { return 302 http://127.0.0.1:$plain_port\$request_uri; } }"$'\n' ;;
    plain)
      servers+="server { listen 127.0.0.1:$port; root $root; access_log $log tests; }"$'\n' ;;
    *)
      servers+=$(printf '%s\n' "$block" | sed -e "s|@LISTEN@|127.0.0.1:$port|" -e "s|@SERVER_NAME@|localhost|" \
        -e "s|@ROOT@|$root|" -e "s|@CERTIFICATE@|$dir/$name.pem|" -e "s|@CERTIFICATE_KEY@|$dir/$name.key|" \
        -e "s|^    root |    access_log $log tests;\n    root |")$'\n' ;;
    esac
    echo "$name $port $root $log" >> "$dir/servers.txt"
  done
  cat > "$dir/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log info;
events { worker_connections 64; }
http {
    log_format tests '\$request_method \$uri \$status \$server_protocol \$ssl_protocol \$body_bytes_sent';
    client_body_temp_path $dir/client_body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
$servers}
CONF
  setsid "$nginx" -p "$dir/" -c "$dir/nginx.conf" -e "$dir/error.log" </dev/null >"$dir/nginx.out" 2>&1 &
  echo $! > "$dir/nginx.job"
  for _ in $(seq 1 100); do
    if python3 - "$dir/servers.txt" <<'PY' 2>/dev/null
import socket, sys
for line in open(sys.argv[1]):
    socket.create_connection(("127.0.0.1", int(line.split()[1])), timeout=1).close()
PY
    then
      echo "nginx $(cat "$dir/nginx.job") serves:"; cat "$dir/servers.txt"; exit 0
    fi
    kill -0 "$(cat "$dir/nginx.job")" 2>/dev/null || break
    sleep 0.1
  done
  echo "nginx did not start" >&2
  cat "$dir/nginx.out" "$dir/error.log" >&2 || true
  exit 1
  ;;
cleanup)
  if [ -f "$dir/nginx.job" ]; then
    kill "$(cat "$dir/nginx.job")" 2>/dev/null || true
    rm -f "$dir/nginx.job"
  fi
  ;;
*)
  echo "usage: $0 certificates|setup|cleanup DIR [DOC NGINX]" >&2
  exit 2
  ;;
esac
